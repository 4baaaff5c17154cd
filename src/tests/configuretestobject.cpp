// Stores the script file (made from a template when it is new), hands the report texts and the repeat
// count to the object at OK, and shows the status of the last series.
#include "tests/configuretestobject.h"

#include "ui_configuretestobject.h"

#include "app/msgbox.h"
#include "tests/configitemtestobject.h"

#include <QDebug>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSettings>

namespace {

QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

} // namespace

ConfigureTestObject::ConfigureTestObject(const QString& strSettingsFile, const QString& strSettingsKey,
                                         ConfigItem* pOwner)
    : ViewerConfigureDialog(strSettingsFile, strSettingsKey, pOwner, QStringLiteral("ConfigureTestObject"),
                            QStringLiteral("TestObject"))
    , ui(new Ui::ConfigureTestObjectClass)
    , m_pTo(qobject_cast<ConfigItemTestObject*>(pOwner))
{
    // setupUi must run first, because every ui widget used below is created here.
    ui->setupUi(this);
    setNameEdit(ui->lineEditAliasName);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureTestObject::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureTestObject::slotCancel);
    connect(ui->pushButtonScriptFile, &QPushButton::clicked, this, &ConfigureTestObject::slotScriptFile);
    connect(ui->pushButtonEditScript, &QPushButton::clicked, this, &ConfigureTestObject::slotEditScript);
    ui->checkBoxDebug->hide();
    // Inside this constructor the virtual call reaches this class's override, so the file's keys
    // and then the object's status fill the fields.
    readSettings();
}

ConfigureTestObject::~ConfigureTestObject()
{
    delete ui;
}

// slotOk and updateStatus pair these fields with the object's texts by position: index 7,
// lineEditDutSn, shows getDutVersion and is handed to setDutVersion. Reordering the list swaps the
// texts.
QList<QLineEdit*> ConfigureTestObject::reportTextFields() const
{
    return {ui->lineEditProjectName, ui->lineEditProjectInfo, ui->lineEditTestName,
            ui->lineEditTestInfo,    ui->lineEditTestVersion, ui->lineEditDut,
            ui->lineEditDutInfo,     ui->lineEditDutSn,       ui->lineEditTesterName};
}

void ConfigureTestObject::readSettings()
{
    ViewerConfigureDialog::readSettings();
    // The status is filled after the base read, so the texts the object holds replace whatever the
    // fields showed.
    updateStatus();
}

void ConfigureTestObject::readObjectGroup(QSettings& settings)
{
    ui->lineEditScriptFile->setText(settings.value(QStringLiteral("ScriptFileName")).toString());
    // A missing key leaves the box unticked.
    ui->checkBoxIntermediateFiles->setChecked(settings.value(QStringLiteral("WriteIntermediateFiles"), false).toBool());
    updateEditButton();
}

void ConfigureTestObject::writeObjectGroup(QSettings& settings)
{
    settings.setValue(QStringLiteral("ScriptFileName"), ui->lineEditScriptFile->text());
    settings.setValue(QStringLiteral("WriteIntermediateFiles"), ui->checkBoxIntermediateFiles->isChecked());
}

void ConfigureTestObject::updateStatus()
{
    // m_pTo is null when the owner is no ConfigItemTestObject, as qobject_cast gives; the fields
    // then keep their current texts.
    if (!m_pTo)
        return;
    const QStringList lTexts{m_pTo->getProjectName(), m_pTo->getProjectInfo(), m_pTo->getTestName(),
                             m_pTo->getTestInfo(),    m_pTo->getTestVersion(), m_pTo->getDutName(),
                             m_pTo->getDutInfo(),     m_pTo->getDutVersion(),  m_pTo->getTesterName()};
    const QList<QLineEdit*> lFields = reportTextFields();
    for (int i = 0; i < lFields.size(); ++i)
        lFields.at(i)->setText(lTexts.at(i));
    // A default QDateTime is invalid and formats as an empty text.
    ui->lineEditTestDate->setText(timeText(m_pTo->m_tTestStart));
    // The Test Count field shows the object's run count, not its repeat count. The value kept here
    // lets applyTestCount tell an edited field from an untouched one.
    m_uShownRunCount = m_pTo->m_uRunCount;
    ui->lineEditTestCount->setText(QStringLiteral("%1").arg(m_uShownRunCount));
    // The duration is held in milliseconds; 1500 shows as "1.5".
    ui->lineEditTestDuration->setText(QStringLiteral("%1").arg(static_cast<float>(m_pTo->m_uTestDuration) / 1000.0f));
}

void ConfigureTestObject::applyTestCount()
{
    // Only plain decimal digits: "-1" or "abc" read as 0 would make the series endless.
    static const QRegularExpression reCount(QStringLiteral("^\\s*\\d+\\s*$"));
    const QString strCount = ui->lineEditTestCount->text();
    // The pattern only admits digits. toUInt can still fail on a digit string too large for uint,
    // such as "99999999999", and that case takes the warning path as well.
    bool bOk = reCount.match(strCount).hasMatch();
    const uint uCount = bOk ? strCount.trimmed().toUInt(&bOk) : 0;
    if (!bOk) {
        // The rejected text is replaced by the last shown count, so the field stays consistent
        // with m_uShownRunCount.
        ui->lineEditTestCount->setText(QStringLiteral("%1").arg(m_uShownRunCount));
        MsgBox::warning(this, QStringLiteral("ConfigureTestObject"),
                        QStringLiteral("Test Count must be a number of runs (0: endless): \"%1\"").arg(strCount),
                        QMessageBox::Ok);
        return;
    }
    // If a series ended after 3 runs and OK is pressed with the field still showing 3, the repeat
    // count is left as it was.
    if (uCount == m_uShownRunCount)
        return;
    m_uShownRunCount = uCount;
    // m_pTo is non-null here, since only slotOk calls this, inside its null check.
    m_pTo->setRepeatCount(uCount);
}

void ConfigureTestObject::slotOk()
{
    if (m_pTo) {
        const QList<QLineEdit*> lFields = reportTextFields();
        m_pTo->setProjectName(lFields.at(0)->text());
        m_pTo->setProjectInfo(lFields.at(1)->text());
        m_pTo->setTestName(lFields.at(2)->text());
        m_pTo->setTestInfo(lFields.at(3)->text());
        m_pTo->setTestVersion(lFields.at(4)->text());
        m_pTo->setDutName(lFields.at(5)->text());
        m_pTo->setDutInfo(lFields.at(6)->text());
        m_pTo->setDutVersion(lFields.at(7)->text());
        m_pTo->setTesterName(lFields.at(8)->text());
        // The count is applied after the texts, and a rejected count does not undo them.
        applyTestCount();
    }
    // This runs even without an object, so the script file and flag are still handled.
    runOk();
}

void ConfigureTestObject::slotCancel()
{
    reject();
}

void ConfigureTestObject::updateEditButton()
{
    ui->pushButtonEditScript->setEnabled(!ui->lineEditScriptFile->text().isEmpty());
}

void ConfigureTestObject::slotScriptFile()
{
    const QString strFile = QFileDialog::getSaveFileName(this, QStringLiteral("Open script file"),
                                                         m_dirProjectPath.absolutePath(),
                                                         QStringLiteral("Vorantis script files (*.js)"), nullptr,
                                                         QFileDialog::DontConfirmOverwrite);
    // An empty name means the dialog was cancelled; the field is left unchanged.
    if (strFile.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("ConfigureTestObject::slotScriptFile: ") + strFile;
    const QString strPath =
        createFileFromTemplate(strFile, QStringLiteral("js"), QStringLiteral("tvs"), QStringLiteral("TestObject"));
    // The path is stored relative to the project directory. An empty result from
    // createFileFromTemplate clears the field, which also disables the edit button.
    ui->lineEditScriptFile->setText(strPath.isEmpty() ? QString() : m_dirProjectPath.relativeFilePath(strPath));
    updateEditButton();
}

void ConfigureTestObject::slotEditScript()
{
    // The stored relative path is joined back onto the project directory, the inverse of
    // slotScriptFile's relativeFilePath.
    openFileEditor(m_dirProjectPath.absolutePath() + QLatin1Char('/') + ui->lineEditScriptFile->text());
}
