// A small modal entry of one or two labelled texts, used wherever a name or a pair of values is asked for.
#pragma once

#include <QDialog>

namespace Ui {
class DialogRenameClass;
}

// Entry of one or two labelled texts. Callers run it modally and read m_strText1 / m_strText2 afterwards:
// OK and Cancel both close the dialog, only OK takes the edited texts and leaves the result Accepted, so a
// caller that must tell the two apart asks exec() or result().
class DialogRename : public QDialog
{
    Q_OBJECT

public:
    DialogRename(const QString& strTitle, const QString& strLabel1, const QString& strText1,
                 const QString& strLabel2, const QString& strText2, QWidget* pParent = nullptr);
    ~DialogRename() override;

    QString m_strText1;
    QString m_strText2;

public Q_SLOTS:
    void slotButtonOk();
    void slotButtonCancel();

private:
    Ui::DialogRenameClass* ui;
};
