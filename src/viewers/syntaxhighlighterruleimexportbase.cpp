// Shows and stores each scope's file and mode, and the New, Open, Save as and Default
// buttons that change what it shows.
#include "viewers/syntaxhighlighterruleimexportbase.h"

#include "app/settings.h"
#include "viewers/syntaxhighlighterrules.h"

#include "ui_syntaxhighlighterruleimexportbase.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFileDialog>

namespace {

const QString g_strLocal = QStringLiteral("Local");
const QString g_strProject = QStringLiteral("Project");
const QString g_strGlobal = QStringLiteral("Global");
const QString g_strVop = QStringLiteral(".vop");

QString filter()
{
    return SyntaxHighlighterRuleImExportBase::tr("Telm Highlighter Files (*.voh)");
}

} // namespace

SyntaxHighlighterRuleImExportBase::SyntaxHighlighterRuleImExportBase(const QString& strSettingsFile,
                                                                     const QString& strSettingsKey, QWidget* pParent)
    : QWidget(pParent)
    , m_strLocalFile(strSettingsFile)
    , m_strProjectFile(strSettingsFile)
    , m_strGlobalFile(SyntaxHighlighterRules::s_strGlobalFile)
    , m_strSettingsFile(strSettingsFile)
    , m_strSettingsKey(strSettingsKey)
    , ui(new Ui::SyntaxHighlighterRuleImExportBaseClass)
{
    ui->setupUi(this);
    // The Local None button is hidden but stays in its button group, so readSettings can still
    // check it from a stored "NoneFileLocal" key and writeSettings still stores its state.
    ui->radioButtonNoneLocal->hide();
    // Must follow setupUi: connectScope and scope read the ui widgets, and findChild looks the
    // push buttons up by their object names.
    for (const QString& strView : {g_strLocal, g_strProject, g_strGlobal})
        connectScope(strView);
    // This replaces the constructor's starting files with the stored ones, or with each scope's
    // default when none is stored.
    readSettings();
}

SyntaxHighlighterRuleImExportBase::~SyntaxHighlighterRuleImExportBase()
{
    delete ui;
}

void SyntaxHighlighterRuleImExportBase::connectScope(const QString& strView)
{
    const Scope widgets = scope(strView);
    // The group is a child of this widget, so it goes with it. Being exclusive, exactly one of
    // Synch, Read-Only and None stays checked once readSettings has checked one.
    auto* pGroup = new QButtonGroup(this);
    pGroup->setExclusive(true);
    pGroup->addButton(widgets.m_pSynch);
    pGroup->addButton(widgets.m_pReadOnly);
    pGroup->addButton(widgets.m_pNone);
    connect(pGroup, &QButtonGroup::buttonClicked, this, [this, strView]() { slotSynchVOH(strView); });
    // Buttons are found by object name: the prefix plus the scope name, e.g. "pushButtonOpenVoh" +
    // "Project" gives "pushButtonOpenVohProject". A renamed button in the form is not found.
    auto button = [this](const QString& strName) { return findChild<QPushButton*>(strName); };
    connect(button(QStringLiteral("pushButtonNewVoh") + strView), &QPushButton::clicked, this,
            [this, strView]() { slotNewVOH(strView); });
    connect(button(QStringLiteral("pushButtonOpenVoh") + strView), &QPushButton::clicked, this,
            [this, strView]() { slotOpenVOH(strView); });
    connect(button(QStringLiteral("pushButtonSaveAsVoh") + strView), &QPushButton::clicked, this,
            [this, strView]() { slotSaveAsVOH(strView); });
    connect(button(QStringLiteral("pushButtonDefaultVoh") + strView), &QPushButton::clicked, this,
            [this, strView]() { slotDefaultVOH(strView); });
}

// m_pstrFile points at this widget's own member, so writing through it changes m_strLocalFile,
// m_strProjectFile or m_strGlobalFile.
SyntaxHighlighterRuleImExportBase::Scope SyntaxHighlighterRuleImExportBase::scope(const QString& strView)
{
    if (strView == g_strLocal)
        return {ui->radioButtonSynchLocal, ui->radioButtonReadOnlyLocal, ui->radioButtonNoneLocal,
                ui->lineEditCurrentVohLocal, &m_strLocalFile};
    if (strView == g_strProject)
        return {ui->radioButtonSynchProject, ui->radioButtonReadOnlyProject, ui->radioButtonNoneProject,
                ui->lineEditCurrentVohProject, &m_strProjectFile};
    if (strView == g_strGlobal)
        return {ui->radioButtonSynchGlobal, ui->radioButtonReadOnlyGlobal, ui->radioButtonNoneGlobal,
                ui->lineEditCurrentVohGlobal, &m_strGlobalFile};
    // Every pointer is null here; the slots and takeFile test m_pstrFile before using the scope.
    return {};
}

QString SyntaxHighlighterRuleImExportBase::defaultFile(const QString& strView) const
{
    // Global falls back to the shared rule file; Local and Project fall back to the project file
    // itself.
    return strView == g_strGlobal ? SyntaxHighlighterRules::s_strGlobalFile : m_strSettingsFile;
}

// The object's group is the value stored under "<key>/ItemName". Its keys are copied into a map
// first, so with no project file the map is empty and each scope gets Synch and its default file.
void SyntaxHighlighterRuleImExportBase::readSettings()
{
    qDebug() << "SyntaxHighlighterRuleImExportBase::readSettings: m_strSettingsFile=" << m_strSettingsFile
             << ", m_strSettingsKey=" << m_strSettingsKey;
    QVariantMap mValues;
    if (!m_strSettingsFile.isEmpty()) {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString());
        const QStringList lKeys = settings.childKeys();
        for (const QString& strKey : lKeys)
            mValues.insert(strKey, settings.value(strKey));
    }
    for (const QString& strView : {g_strLocal, g_strProject, g_strGlobal}) {
        const Scope widgets = scope(strView);
        // None wins over Read-Only, and Synch is the fallback. The stored "SyncFile…" flag is
        // therefore never consulted, e.g. NoneFileGlobal=true with ReadFileGlobal=true checks
        // None.
        if (mValues.value(QStringLiteral("NoneFile") + strView, false).toBool())
            widgets.m_pNone->setChecked(true);
        else if (mValues.value(QStringLiteral("ReadFile") + strView, false).toBool())
            widgets.m_pReadOnly->setChecked(true);
        else
            widgets.m_pSynch->setChecked(true);
        // The key is the scope name plus a suffix, e.g. "Local-Highlighter-File". The
        // highlighter's rule lookup reads this same key for Local.
        const QString strFile = mValues.value(strView + QStringLiteral("-Highlighter-File")).toString();
        *widgets.m_pstrFile = strFile.isEmpty() ? defaultFile(strView) : strFile;
        widgets.m_pFile->setText(*widgets.m_pstrFile);
    }
}

void SyntaxHighlighterRuleImExportBase::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    if (!strSettingsFile.isEmpty())
        m_strSettingsFile = strSettingsFile;
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
    qDebug() << "SyntaxHighlighterRuleImExportBase::writeSettings: m_strSettingsFile=" << m_strSettingsFile
             << ", m_strSettingsKey=" << m_strSettingsKey;
    if (m_strSettingsFile.isEmpty()) {
        qDebug() << "SyntaxHighlighterRuleImExportBase::writeSettings: m_strSettingsFile is empty";
        return;
    }
    // A scope that names another project's file is pointed at this project (the project was copied).
    for (const QString& strView : {g_strLocal, g_strProject}) {
        const Scope widgets = scope(strView);
        if (!SyntaxHighlighterRules::isProjectFile(*widgets.m_pstrFile, m_strSettingsFile)
            && widgets.m_pstrFile->endsWith(g_strVop) && m_strSettingsFile.endsWith(g_strVop)) {
            *widgets.m_pstrFile = m_strSettingsFile;
            widgets.m_pFile->setText(m_strSettingsFile);
        }
    }
    Settings settings(m_strSettingsFile);
    settings.beginGroup(settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString());
    for (const QString& strView : {g_strLocal, g_strProject, g_strGlobal}) {
        const Scope widgets = scope(strView);
        // All three flags are written for each scope, so the next readSettings sees exactly the
        // one that is checked.
        settings.setValue(QStringLiteral("SyncFile") + strView, widgets.m_pSynch->isChecked());
        settings.setValue(QStringLiteral("ReadFile") + strView, widgets.m_pReadOnly->isChecked());
        settings.setValue(QStringLiteral("NoneFile") + strView, widgets.m_pNone->isChecked());
    }
    // What the fields show, also a name typed by hand.
    for (const QString& strView : {g_strLocal, g_strProject, g_strGlobal})
        settings.setValue(strView + QStringLiteral("-Highlighter-File"), scope(strView).m_pFile->text());
    // The group is closed before syncing so that the settings are written out at file level.
    settings.endGroup();
    syncSettings(settings, QStringLiteral("SyntaxHighlighterRuleImExportBase::writeSettings"));
}

// Both the member and the field are set, because writeSettings stores the field's text, not the
// member.
void SyntaxHighlighterRuleImExportBase::takeFile(const QString& strView, const QString& strFile)
{
    const Scope widgets = scope(strView);
    if (strFile.isEmpty() || !widgets.m_pstrFile)
        return;
    *widgets.m_pstrFile = strFile;
    widgets.m_pFile->setText(strFile);
}

void SyntaxHighlighterRuleImExportBase::slotNewVOH(const QString& strView)
{
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotNewVOH";
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotNewVOH: View:" << strView;
    if (!scope(strView).m_pstrFile)
        return;
    // The dialog starts in the current directory. Only the chosen name is taken, and nothing is
    // written to the file here.
    takeFile(strView, QFileDialog::getSaveFileName(this, tr("Create %1-Telm-Highlighter-File").arg(strView),
                                                   QStringLiteral("./"), filter()));
}

void SyntaxHighlighterRuleImExportBase::slotSaveAsVOH(const QString& strView)
{
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotSaveAsVOH";
    const Scope widgets = scope(strView);
    if (!widgets.m_pstrFile)
        return;
    // The dialog opens at the scope's current file, so Save as starts from the name already shown.
    takeFile(strView, QFileDialog::getSaveFileName(this, tr("Save %1-Telm-Highlighter-File").arg(strView),
                                                   *widgets.m_pstrFile, filter()));
}

void SyntaxHighlighterRuleImExportBase::slotOpenVOH(const QString& strView)
{
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotOpenVOH";
    const Scope widgets = scope(strView);
    if (!widgets.m_pstrFile)
        return;
    takeFile(strView, QFileDialog::getOpenFileName(this, tr("Open %1-Telm-Highlighter-File").arg(strView),
                                                   *widgets.m_pstrFile, filter()));
}

void SyntaxHighlighterRuleImExportBase::slotSynchVOH(const QString& strView)
{
    // A mode click changes nothing at once; the group's exclusive state is what writeSettings
    // stores later.
    Q_UNUSED(strView)
    // The buttons' states are stored by writeSettings.
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotSynchVOH";
}

void SyntaxHighlighterRuleImExportBase::slotDefaultVOH(const QString& strView)
{
    qDebug() << "SyntaxHighlighterRuleImExportBase::slotDefaultVOH";
    // strView only has to name a scope: a Default click resets the files of all three scopes, not
    // only the clicked one.
    if (!scope(strView).m_pstrFile)
        return;
    for (const QString& strScope : {g_strLocal, g_strProject, g_strGlobal})
        takeFile(strScope, defaultFile(strScope));
}
