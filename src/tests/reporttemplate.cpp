// Checks the version marker, finds a free backup name, and copies the master template and its logo.
#include "tests/reporttemplate.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

const QString g_strCaller = QStringLiteral("ChildWindowTestObject::generateHtmlReport:");

// QFile::copy does not overwrite an existing target. A logo that is already in the project
// therefore stays, and only a template that was removed first is replaced.
void copyLogged(const QString& strSource, const QString& strTarget)
{
    const bool bCopied = QFile::copy(strSource, strTarget);
    // The copy is the user's to edit, also when the installed master is read-only.
    if (bCopied)
        QFile::setPermissions(strTarget, QFile::permissions(strTarget) | QFileDevice::WriteOwner);
    qDebug().noquote() << g_strCaller << QStringLiteral("Copy returned")
                       << (bCopied ? QStringLiteral("true") : QStringLiteral("false")) << strSource << strTarget;
}

} // namespace

QString ReportTemplate::versionMarker()
{
    return QStringLiteral("Vorantis %1.%2.%3").arg(QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("b4"));
}

// For "report.html" the result is "report.html~", then "report.html~2", "report.html~3" and so on.
// The isSymLink check also treats a dangling link as taken, since exists() follows the link and
// reports false for it.
QString ReportTemplate::backupPath(const QString& strFile)
{
    const QString strFirst = strFile + QLatin1Char('~');
    if (!QFileInfo::exists(strFirst) && !QFileInfo(strFirst).isSymLink())
        return strFirst;
    for (int n = 2;; ++n) {
        const QString strPath = strFirst + QString::number(n);
        if (!QFileInfo::exists(strPath) && !QFileInfo(strPath).isSymLink())
            return strPath;
    }
}

bool ReportTemplate::refresh(const QString& strMaster, const QString& strDefaultLogo,
                             const QString& strProjectTemplate, const QString& strProjectLogo)
{
    if (QFileInfo::exists(strProjectTemplate)) {
        QFile file(strProjectTemplate);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning().noquote() << g_strCaller << QStringLiteral("cannot open ") + strProjectTemplate;
            return false;
        }
        // The whole file is read as UTF-8. A template that holds the marker is current, and
        // nothing is copied, not even the logo.
        if (QString::fromUtf8(file.readAll()).contains(versionMarker()))
            return true;
        // The file is closed before being copied and removed, since some platforms refuse to
        // delete an open file.
        file.close();
        const QString strBackup = backupPath(strProjectTemplate);
        if (!QFile::copy(strProjectTemplate, strBackup)) {
            // Without a backup the user's template stays and is used as it is.
            qWarning().noquote() << g_strCaller << QStringLiteral("cannot back up") << strProjectTemplate
                                 << QStringLiteral("to") << strBackup;
            return true;
        }
        // The template is removed so that the copy from the master can take its place.
        if (!QFile::remove(strProjectTemplate)) {
            qWarning().noquote() << g_strCaller << QStringLiteral("cannot remove") << strProjectTemplate;
            return true;
        }
        qDebug().noquote() << g_strCaller << QStringLiteral("outdated template saved as") << strBackup;
    }
    // This is reached when the project template was missing or has just been removed.
    copyLogged(strMaster, strProjectTemplate);
    copyLogged(strDefaultLogo, strProjectLogo);
    return true;
}
