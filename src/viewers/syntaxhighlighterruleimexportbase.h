// The widget that picks the rule file and the Synch, Read-Only or None mode of each
// highlighting scope.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QRadioButton;

namespace Ui {
class SyntaxHighlighterRuleImExportBaseClass;
}

// The rule file and the mode of each highlighting scope (Local, Project, Global): Synch (the rule table writes
// the scope), Read-Only (it does not) or None (it neither writes nor reads it). The widget shows and stores the
// keys of the object group; New, Save as, Open and Default only change what it shows, which the embedding
// dialog's OK stores and its Cancel reads back from the file.
class SyntaxHighlighterRuleImExportBase : public QWidget
{
    Q_OBJECT

public:
    SyntaxHighlighterRuleImExportBase(const QString& strSettingsFile, const QString& strSettingsKey,
                                      QWidget* pParent = nullptr);
    ~SyntaxHighlighterRuleImExportBase() override;

    void readSettings();
    // Non-empty arguments replace the project file and the item key first.
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey);

    QString m_strLocalFile;
    QString m_strProjectFile;
    QString m_strGlobalFile;
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    Ui::SyntaxHighlighterRuleImExportBaseClass* ui;

public Q_SLOTS:
    void slotNewVOH(const QString& strView);
    void slotOpenVOH(const QString& strView);
    void slotSaveAsVOH(const QString& strView);
    void slotSynchVOH(const QString& strView);
    void slotDefaultVOH(const QString& strView);

private:
    struct Scope
    {
        QRadioButton* m_pSynch = nullptr;
        QRadioButton* m_pReadOnly = nullptr;
        QRadioButton* m_pNone = nullptr;
        QLineEdit* m_pFile = nullptr;
        QString* m_pstrFile = nullptr;
    };
    // The widgets of "Local", "Project" or "Global"; all null for any other text.
    Scope scope(const QString& strView);
    QString defaultFile(const QString& strView) const;
    // The chosen file becomes the scope's file; a cancelled chooser (empty name) changes nothing.
    void takeFile(const QString& strView, const QString& strFile);
    void connectScope(const QString& strView);
};
