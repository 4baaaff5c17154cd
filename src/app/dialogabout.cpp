// Fills the About box with the version and a short description of the workbench.
#include "app/dialogabout.h"

#include "ui_dialogabout.h"

#include <QCoreApplication>
#include <QIcon>

DialogAbout::DialogAbout(QWidget* pParent)
    : QDialog(pParent)
    , ui(new Ui::DialogAboutClass)
{
    // This must run first, because it creates the widgets that the lines below reach through ui.
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    // VORANTIS_VERSION must be defined as a string literal when this file is compiled, or
    // QStringLiteral cannot take it.
    ui->textEditAbout->setHtml(
        QStringLiteral("<p><b>Vorantis %1</b></p>"
                       "<p>A workbench for engineers who build and test equipment that talks over links: serial "
                       "ports, CAN, sockets, pipes, processes, USB, packet capture and audio.</p>"
                       "<p>Draw a project of objects joined by lines: devices turn link traffic into messages "
                       "that flow through filters, editors and translators into log, trace, terminal and "
                       "plotter windows. JavaScript simulates devices, drives custom panels and runs test "
                       "suites that write HTML reports.</p>")
            .arg(QStringLiteral(VORANTIS_VERSION)));
    // Only the button is connected; closing through the window frame rejects, as it does for any
    // QDialog.
    connect(ui->pushButtonAccept, &QPushButton::clicked, this, &QDialog::accept);
}

DialogAbout::~DialogAbout()
{
    // The dialog owns ui; setupUi parents the widgets it names to the dialog, so they go with it.
    delete ui;
}
