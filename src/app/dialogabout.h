// The About box of the Help menu: the program's version and what it is for.
#pragma once

#include <QDialog>

namespace Ui {
class DialogAboutClass;
}

// The About box of the Help menu.
class DialogAbout : public QDialog
{
    Q_OBJECT

public:
    explicit DialogAbout(QWidget* pParent = nullptr);
    ~DialogAbout() override;

private:
    Ui::DialogAboutClass* ui;
};
