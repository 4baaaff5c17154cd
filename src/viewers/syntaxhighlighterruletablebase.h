// The table in which the user edits a viewer's highlighting rules, saved into the synched scopes
// on the dialog's OK.
#pragma once

#include "viewers/syntaxhighlighterruleentry.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPoint;

namespace Ui {
class SyntaxHighlighterRuleTableBaseClass;
}

// The table in which the user edits the highlighting rules of a log or trace viewer: one row per rule with its
// text, a preview of its font and its two colours. Rows live in the table until the embedding dialog's OK
// calls writeSettings, which saves them into every scope in Synch mode; the dialog's Cancel calls readSettings,
// which shows the file again.
class SyntaxHighlighterRuleTableBase : public QWidget
{
    Q_OBJECT

public:
    enum Column { ColumnText = 0, ColumnFont = 1, ColumnForeground = 2, ColumnBackground = 3 };

    SyntaxHighlighterRuleTableBase(const QString& strSettingsFile, const QString& strSettingsKey,
                                   QWidget* pParent = nullptr);
    ~SyntaxHighlighterRuleTableBase() override;

    // Resolves the three rule files from the object group and shows the local rules, then the project and the
    // global rows counted by their "Position" keys.
    void readSettings();
    // Saves the rows into every scope whose Sync flag is set, then the "Position" keys of the object group.
    // Non-empty arguments replace the project file and the item key first. Returns the files that could not be
    // written (a directory, a file without write permission), each once; empty when everything was stored.
    QStringList writeSettings(const QString& strSettingsFile, const QString& strSettingsKey);

    void addRule(const QString& strView, const QString& strText, const QFont& font, const QColor& foreground,
                 const QColor& background);
    void insertRule(int iRow, const QString& strView, const QString& strText, const QFont& font,
                    const QColor& foreground, const QColor& background);
    // The rows as rule entries, in table order.
    QList<SyntaxHighlighterRuleEntry> entries() const;

    QString m_strLocalFile;
    QString m_strProjectFile;
    QString m_strGlobalFile;
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    int m_iLocalRowCount = 0;
    int m_iProjectRowCount = 0;
    int m_iGlobalRowCount = 0;
    Ui::SyntaxHighlighterRuleTableBaseClass* ui;

public Q_SLOTS:
    void slotRemoveRule();
    void slotOrderTop();
    void slotOrderUp();
    void slotOrderDown();
    void slotOrderBottom();
    void slotAddRule(const QString& strView);
    void slotInsertRule(const QString& strView);
    void slotDoubleClickInWidget();
    void slotShowContextMenu(const QPoint& pos);

private:
    void makeRow(int iRow, const QString& strText, const QFont& font, const QColor& foreground,
                 const QColor& background);
    // Moves the current row to iTo (the other rows keep their order) and makes it the current cell.
    void moveCurrentRow(int iTo);
    void chooseFont(int iRow);
    void chooseColor(int iRow, int iColumn, const QString& strTitle, const char* pszLogText);
};
