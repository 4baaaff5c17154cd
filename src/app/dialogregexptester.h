// A tool window for trying a regular expression on a sample text before it goes into a filter or a script.
#pragma once

#include <QDialog>

namespace Ui {
class DialogRegExpTesterClass;
}

// A tool window to try a regular expression on a sample text and copy it for a script.
class DialogRegExpTester : public QDialog
{
    Q_OBJECT

public:
    DialogRegExpTester(const QString& strTitle, QWidget* pParent = nullptr);
    ~DialogRegExpTester() override;

public Q_SLOTS:
    void slotTest();
    void slotButtonCopyRaw();
    void slotButtonCopyScript();
    void slotButtonClose();

private:
    Ui::DialogRegExpTesterClass* ui;
};
