// Keeps the project's copy of the report template current, backing up an outdated one with its edits.
#pragma once

#include <QString>

// The project's copy of the report template, which the user may edit. A copy without the version marker is
// outdated: it is backed up and replaced by the master template; the user's edits stay in the backup.
namespace ReportTemplate {

// "Vorantis 2.0.b4": the text that marks a template of this version.
QString versionMarker();
// "<file>~" when free, else the first free "<file>~N", N from 2 on.
QString backupPath(const QString& strFile);
// Makes sure the project template is current: an outdated one is backed up and deleted (only once the backup
// exists), a missing one copied from the master, together with the default logo. False when the project
// template exists but cannot be read (logged).
bool refresh(const QString& strMaster, const QString& strDefaultLogo, const QString& strProjectTemplate,
             const QString& strProjectLogo);

} // namespace ReportTemplate
