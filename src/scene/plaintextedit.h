// The text view of viewer windows, which can also pass on what the user types, key by key or line by line.
#pragma once

#include <QPlainTextEdit>

class ChildWindow;

// Text view of a viewer window. It can report what is typed into it: key by key (a terminal's output view)
// or line by line on Return (a terminal's input field). The owning window sets echo, line mode and delimiter.
class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    PlainTextEdit(ChildWindow* pChildWindow, bool bCaptureKeys);

    ChildWindow* m_pChildWindow = nullptr; // not owned; may be null
    bool m_bCaptureKeys = false;
    bool m_bEcho = false;                  // key-by-key capture also applies typed keys to the view
    bool m_bLineMode = false;              // capture whole lines instead of single keys
    QString m_strLineDelimiter = QStringLiteral("\n"); // appended to every line; sent for Return and Enter

public Q_SLOTS:
    virtual void appendPlainText(const QString& strText);

Q_SIGNALS:
    void keyPressed(QString key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void emitLines();
};
