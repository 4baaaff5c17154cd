// The OK sequence that writes and reloads both dialog and object, the return to the file's values on every
// other way out, and helpers for the item group, template files and the external editor.
#include "scene/configuredialog.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "scene/configitem.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

ConfigureDialog::ConfigureDialog(const QString& strSettingsFile, const QString& strSettingsKey,
                                 ConfigItem* pConfigItem)
    : QDialog(nullptr, Qt::Window)
    , m_pConfigItem(pConfigItem)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
    , m_dirProjectPath(QFileInfo(strSettingsFile).absolutePath())
{
    // A dialog that was never closed must not count as accepted.
    setResult(-1);
}

ConfigureDialog::~ConfigureDialog() = default;

void ConfigureDialog::readSettings() {}

void ConfigureDialog::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    if (!strSettingsFile.isEmpty())
        m_strSettingsFile = strSettingsFile;
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
}

void ConfigureDialog::setFileName(const QString& strSettingsFile)
{
    m_strSettingsFile = strSettingsFile;
    m_dirProjectPath = QDir(QFileInfo(strSettingsFile).absolutePath());
}

void ConfigureDialog::reject()
{
    readSettings();
    setResult(0);
    QDialog::reject();
}

void ConfigureDialog::runOk()
{
    // The object's writeSettings asks isRunningOk() whether to take the dialog's values; an early return from
    // anything below must not leave the flag set.
    struct Guard
    {
        bool& m_bFlag;
        ~Guard() { m_bFlag = false; }
    } guard{m_bRunningOk};
    m_bRunningOk = true;
    m_strWriteFailure.clear();
    writeSettings(QString(), QString());
    if (!m_strWriteFailure.isEmpty()) {
        // Reading the file back now would replace the entries with what the file holds.
        MsgBox::warning(this, windowTitle(), m_strWriteFailure, QMessageBox::Ok);
        return;
    }
    if (m_pConfigItem)
        m_pConfigItem->writeSettings();
    readSettings();
    if (m_pConfigItem)
        m_pConfigItem->readSettings();
    setResult(1);
    accept();
}

void ConfigureDialog::openFileEditor(const QString& strFile)
{
    if (strFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureDialog::openFileEditor: strFile is empty!");
        return;
    }
    qDebug().noquote() << QStringLiteral("ConfigureDialog::openFileEditor: g_strEditor:") << g_strEditor;
    // The name comes from the project file: as an absolute path it can never be taken for an editor option.
    const QString strPath = QFileInfo(strFile).absoluteFilePath();
    if (!g_strEditor.isEmpty()) {
        QProcess::startDetached(g_strEditor, {strPath}, QDir::currentPath());
        return;
    }
    const QUrl url = QUrl::fromLocalFile(strPath);
    qDebug().noquote() << QStringLiteral("ConfigureDialog::openFileEditor: strUrl:") << url.toString();
    QDesktopServices::openUrl(url);
}

QString ConfigureDialog::writeItemGroup(Settings& settings, const QString& strTitle, const QString& strPrefix,
                                        bool* pbMade)
{
    settings.beginGroup(m_strSettingsKey);
    settings.setValue(QStringLiteral("Title"), strTitle);
    QString strGroup = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    const bool bMade = strGroup.isEmpty();
    if (bMade) {
        // The next free group is looked up in the file, so what this object holds must be on disk first.
        settings.sync();
        strGroup = getNextUnusedGroup(m_strSettingsFile, strPrefix);
        settings.setValue(m_strSettingsKey + QStringLiteral("/ItemName"), strGroup);
    }
    if (pbMade)
        *pbMade = bMade;
    return strGroup;
}

QString ConfigureDialog::createFileFromTemplate(const QString& strFile, const QString& strSuffix,
                                                const QString& strAltSuffix, const QString& strTemplateName)
{
    const QRegularExpression reSuffix(strSuffix, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression reAltSuffix(strAltSuffix, QRegularExpression::CaseInsensitiveOption);
    const QFileInfo fileInfo(strFile);
    const QString strFileSuffix = fileInfo.suffix();

    // An empty pattern matches every suffix, also none: it stands for "no alternative".
    const bool bHasSuffix = strFileSuffix.contains(reSuffix)
                            || (!strAltSuffix.isEmpty() && strFileSuffix.contains(reAltSuffix));
    QString strFileName = fileInfo.fileName();
    if (bHasSuffix) {
        qDebug().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: a suffix is given");
    } else {
        qDebug().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: no suffix is given");
        strFileName += QLatin1Char('.') + strSuffix;
    }

    const QString strPath = fileInfo.absolutePath();
    qDebug().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: Path =") << strPath;
    qDebug().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: File =") << strFileName;
    if (!QDir(strPath).exists()) {
        MsgBox::warning(this, QStringLiteral("Configure") + strTemplateName,
                        QStringLiteral("The path does not exists!"), QMessageBox::Ok);
        return QString();
    }

    const QString strResult = strPath + QLatin1Char('/') + strFileName;
    if (!QFile::exists(strResult)) {
        const QString strTemplate =
            QStringLiteral("templates") + QLatin1Char('/') + strTemplateName + QLatin1Char('.') + strSuffix;
        qDebug().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: file does not exists, copy template")
                           << strTemplate << QStringLiteral("to") << strResult;
        // The caller gets the path either way and finds no file there; the log says why.
        if (!QFile::copy(strTemplate, strResult))
            qWarning().noquote() << QStringLiteral("ConfigureDialog::createFileFromTemplate: cannot copy")
                                 << strTemplate << QStringLiteral("to") << strResult;
    }
    return strResult;
}
