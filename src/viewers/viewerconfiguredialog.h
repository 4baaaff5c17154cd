// The base of every viewer's configuration dialog: name, OK and Cancel, and the embedded highlighting
// widgets.
#pragma once

#include "scene/configuredialog.h"

#include <QString>

class QLayout;
class QLineEdit;
class QSettings;
class QTabWidget;
class SyntaxHighlighterRuleImExportBase;
class SyntaxHighlighterRuleTableBase;

// The half that every viewer's configuration dialog shares: the item group ("Title" into the name, the name
// field and the window title; "ItemName" made up from the kind's prefix when empty), the debug lines with the
// kind's class, the OK and Cancel protocol and, for the text viewers, the highlighting rule table and the
// rule-file widget. A kind adds its prefix, its name field, its object-group keys and its embedded widgets.
class ViewerConfigureDialog : public ConfigureDialog
{
    Q_OBJECT

public:
    ViewerConfigureDialog(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem,
                          const QString& strClass, const QString& strPrefix);
    ~ViewerConfigureDialog() override;

    void setName(const QString& strName) override;
    void readSettings() override;
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    // The embedded widgets read from the new file too, should the dialog be cancelled before its next write.
    void setFileName(const QString& strSettingsFile) override;

    SyntaxHighlighterRuleTableBase* m_pSyntaxHighlighterRuleTable = nullptr;       // owned
    SyntaxHighlighterRuleImExportBase* m_pSyntaxHighlighterRuleImExport = nullptr; // owned

public Q_SLOTS:
    void slotOk();
    void slotCancel();

protected:
    // The kind's name field; set once its form is set up.
    void setNameEdit(QLineEdit* pNameEdit) { m_pNameEdit = pNameEdit; }
    // Builds the rule table into pRules and the rule-file widget into pImExport, and takes the page at
    // iImExportTab out of pTabs: the rule files keep what they hold and are stored with every OK, unseen.
    void embedHighlighterWidgets(QLayout* pRules, QLayout* pImExport, QTabWidget* pTabs, int iImExportTab);
    // The kind's keys in the object group; settings stand in that group.
    virtual void readObjectGroup(QSettings& settings) = 0;
    virtual void writeObjectGroup(QSettings& settings) = 0;
    // Removes the keys of the current group that begin with strPrefix (plain text), before a family is written
    // again: only the kind's own families go, whatever else the group holds.
    static void removeKeyFamily(QSettings& settings, const QString& strPrefix);

private:
    // The warning for files an OK could not write, each with the reason.
    static QString unwrittenFilesText(const QStringList& lFiles);

    QString m_strClass;
    QString m_strPrefix;
    QLineEdit* m_pNameEdit = nullptr; // part of the kind's form
};
