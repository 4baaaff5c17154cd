#pragma once

#include <QDialog>
#include <QDir>
#include <QString>

class ConfigItem;

// Base of the configuration dialogs of the scene objects. A dialog edits the keys of one object group of the
// project file; dialog and object exchange values only through that file. On OK a dialog writes its keys,
// lets the object write its item group, reads its keys back, lets the object read its settings again and then
// accepts with the result 1.
class ConfigureDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigureDialog(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureDialog() override;

    // Takes the object's title and shows it in the dialog's name field; called whenever the title changes.
    virtual void setName(const QString& strName) = 0;

    // Opens strFile in the user's external editor, else with the desktop's handler for files.
    void openFileEditor(const QString& strFile);
    // Completes strFile with ".strSuffix" unless its suffix already matches strSuffix or strAltSuffix (each a
    // case-insensitive regular expression) and, when no such file exists, copies the template
    // "templates/strTemplateName.strSuffix" there. Returns the path, or an empty text (after a warning) when
    // the file's directory does not exist. An existing file is never overwritten.
    QString createFileFromTemplate(const QString& strFile, const QString& strSuffix, const QString& strAltSuffix,
                                   const QString& strTemplateName);

    ConfigItem* m_pConfigItem = nullptr; // not owned
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    QString m_strName;
    QDir m_dirProjectPath;
};
