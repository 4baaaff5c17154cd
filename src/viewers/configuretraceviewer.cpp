// Sets up the trace viewer's form with the embedded rule widgets and stores its time-form key.
#include "viewers/configuretraceviewer.h"

#include "ui_configuretraceviewer.h"

#include <QSettings>

// The highlighter widgets are embedded into the form's layouts and tab widget before readSettings,
// so their controls exist when the stored values are read.
ConfigureTraceViewer::ConfigureTraceViewer(const QString& strSettingsFile, const QString& strSettingsKey,
                                           ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigureTraceViewer"),
                            QStringLiteral("TraceViewer"))
    , ui(new Ui::ConfigureTraceViewerClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    embedHighlighterWidgets(ui->horizontalLayoutSHTable, ui->horizontalLayoutImExport,
                            ui->tabWidgetSyntaxHighlighting, 1);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureTraceViewer::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureTraceViewer::slotCancel);
    readSettings();
}

ConfigureTraceViewer::~ConfigureTraceViewer()
{
    delete ui;
}

void ConfigureTraceViewer::readObjectGroup(QSettings& settings)
{
    // Absolute date and time is on when the key is missing; writeObjectGroup stores the box's
    // state as a bool.
    ui->checkBoxAbsoluteDateTime->setChecked(settings.value(QStringLiteral("AbsoluteDateAndTime"), true).toBool());
}

void ConfigureTraceViewer::writeObjectGroup(QSettings& settings)
{
    settings.setValue(QStringLiteral("AbsoluteDateAndTime"), ui->checkBoxAbsoluteDateTime->isChecked());
}
