// Reads and writes the terminal's keys, keeping a delimiter as it was read unless the user changed
// its field.
#include "viewers/configureterminalobject.h"

#include "ui_configureterminalobject.h"

#include <QSettings>

namespace {

// The key names shared by readObjectGroup and writeObjectGroup, so that both always use the same
// keys.
const QString g_strInputField = QStringLiteral("InputField");
const QString g_strEchoMode = QStringLiteral("EchoMode");
const QString g_strReceive = QStringLiteral("LineDelimiterReceive");
const QString g_strSend = QStringLiteral("LineDelimiterSend");

// Shows strValue and returns what the field then holds, to tell later whether the user changed it.
QString showText(QLineEdit* pEdit, const QString& strValue)
{
    pEdit->setText(strValue);
    // Returns what the field holds rather than strValue, because writeObjectGroup compares the
    // later field text against exactly this.
    return pEdit->text();
}

} // namespace

// readSettings runs last, once the form and the name edit are set up.
ConfigureTerminalObject::ConfigureTerminalObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                                 ConfigItem* pConfigItem)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem, QStringLiteral("ConfigureTerminalObject"),
                            QStringLiteral("TerminalObject"))
    , ui(new Ui::ConfigureTerminalObjectClass)
{
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureTerminalObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureTerminalObject::slotCancel);
    readSettings();
}

ConfigureTerminalObject::~ConfigureTerminalObject()
{
    delete ui;
}

void ConfigureTerminalObject::readObjectGroup(QSettings& settings)
{
    // Both boxes are off when their key is missing.
    ui->checkBoxInputField->setChecked(settings.value(g_strInputField, false).toBool());
    ui->checkBoxEchoMode->setChecked(settings.value(g_strEchoMode, false).toBool());
    // The two defaults differ: receive defaults to the two characters backslash and r, while send
    // defaults to the carriage-return character itself.
    m_strReadReceive = settings.value(g_strReceive, QStringLiteral("\\r")).toString();
    m_strShownReceive = showText(ui->lineEditReceiveLineDelimiter, m_strReadReceive);
    m_strReadSend = settings.value(g_strSend, QStringLiteral("\r")).toString();
    m_strShownSend = showText(ui->lineEditSendLineDelimiter, m_strReadSend);
}

void ConfigureTerminalObject::writeObjectGroup(QSettings& settings)
{
    settings.setValue(g_strInputField, ui->checkBoxInputField->isChecked());
    settings.setValue(g_strEchoMode, ui->checkBoxEchoMode->isChecked());
    const QString strReceive = ui->lineEditReceiveLineDelimiter->text();
    // An unchanged field writes back the text that was read, not the field's version of it. For
    // example, if a stored delimiter holds a control character that the edit shows differently, it
    // survives a save in which the user did not touch the field.
    settings.setValue(g_strReceive, strReceive == m_strShownReceive ? m_strReadReceive : strReceive);
    const QString strSend = ui->lineEditSendLineDelimiter->text();
    settings.setValue(g_strSend, strSend == m_strShownSend ? m_strReadSend : strSend);
}
