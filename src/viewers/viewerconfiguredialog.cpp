// Reads and writes the item group and the kind's object group, and warns about rule files an OK could
// not write.
#include "viewers/viewerconfiguredialog.h"

#include "app/settings.h"
#include "viewers/syntaxhighlighterruleimexportbase.h"
#include "viewers/syntaxhighlighterruletablebase.h"

#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>

// strClass only labels the debug lines; strPrefix is handed to writeItemGroup at every write.
ViewerConfigureDialog::ViewerConfigureDialog(const QString& strSettingsFile, const QString& strSettingsKey,
                                             ConfigItem* pConfigItem, const QString& strClass,
                                             const QString& strPrefix)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pConfigItem)
    , m_strClass(strClass)
    , m_strPrefix(strPrefix)
{
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
}

ViewerConfigureDialog::~ViewerConfigureDialog()
{
    // Both pointers stay null until embedHighlighterWidgets runs, and deleting a null pointer does
    // nothing, so kinds without highlighting need no special case.
    delete m_pSyntaxHighlighterRuleImExport;
    delete m_pSyntaxHighlighterRuleTable;
}

void ViewerConfigureDialog::embedHighlighterWidgets(QLayout* pRules, QLayout* pImExport, QTabWidget* pTabs,
                                                    int iImExportTab)
{
    // Both widgets start from the dialog's current file and key; setFileName keeps their file in
    // step afterwards.
    m_pSyntaxHighlighterRuleTable = new SyntaxHighlighterRuleTableBase(m_strSettingsFile, m_strSettingsKey);
    pRules->addWidget(m_pSyntaxHighlighterRuleTable);
    m_pSyntaxHighlighterRuleImExport = new SyntaxHighlighterRuleImExportBase(m_strSettingsFile, m_strSettingsKey);
    pImExport->addWidget(m_pSyntaxHighlighterRuleImExport);
    // removeTab takes the page out of the tab bar without deleting its widget.
    pTabs->removeTab(iImExportTab);
}

void ViewerConfigureDialog::removeKeyFamily(QSettings& settings, const QString& strPrefix)
{
    // childKeys lists only the keys directly in the current group, not its subgroups. The list is
    // copied before any removal, so removing keys does not disturb the loop. startsWith compares
    // case-sensitively.
    const QStringList lKeys = settings.childKeys();
    for (const QString& strKey : lKeys) {
        if (strKey.startsWith(strPrefix))
            settings.remove(strKey);
    }
}

void ViewerConfigureDialog::setName(const QString& strName)
{
    // The name is kept as well as shown, so writeSettings still has one when the kind never set a
    // name field.
    m_strName = strName;
    if (m_pNameEdit)
        m_pNameEdit->setText(strName);
}

void ViewerConfigureDialog::setFileName(const QString& strSettingsFile)
{
    // The base takes the new file first; the embedded widgets then get the same name.
    ConfigureDialog::setFileName(strSettingsFile);
    if (m_pSyntaxHighlighterRuleImExport)
        m_pSyntaxHighlighterRuleImExport->m_strSettingsFile = strSettingsFile;
    if (m_pSyntaxHighlighterRuleTable)
        m_pSyntaxHighlighterRuleTable->m_strSettingsFile = strSettingsFile;
}

void ViewerConfigureDialog::readSettings()
{
    qDebug().noquote() << m_strClass + QStringLiteral("::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    {
        // The scope ends this Settings object before the embedded widgets read their own settings.
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        // Without a stored title, the settings key serves as name and window title.
        const QString strTitle = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
        const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
        settings.endGroup();
        setName(strTitle);
        setWindowTitle(strTitle);
        // The object group is the one the item group's "ItemName" names.
        settings.beginGroup(strItemName);
        readObjectGroup(settings);
        settings.endGroup();
    }
    if (m_pSyntaxHighlighterRuleImExport)
        m_pSyntaxHighlighterRuleImExport->readSettings();
    if (m_pSyntaxHighlighterRuleTable)
        m_pSyntaxHighlighterRuleTable->readSettings();
}

void ViewerConfigureDialog::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    // The check below reads the member after the base has run, not the strSettingsFile parameter.
    ConfigureDialog::writeSettings(strSettingsFile, strSettingsKey);
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << m_strClass + QStringLiteral("::writeSettings: m_strSettingsFile is empty");
        return;
    }
    QStringList lUnwritten;
    {
        Settings settings(m_strSettingsFile);
        // The name field wins over m_strName. The returned name is the group the kind's keys go
        // into.
        const QString strItemName =
            writeItemGroup(settings, m_pNameEdit ? m_pNameEdit->text() : m_strName, m_strPrefix);
        settings.beginGroup(strItemName);
        writeObjectGroup(settings);
        settings.endGroup();
        // A failed sync marks the settings file itself as unwritten.
        if (!syncSettings(settings, m_strClass + QStringLiteral("::writeSettings")))
            lUnwritten.append(m_strSettingsFile);
    }
    if (m_pSyntaxHighlighterRuleImExport)
        m_pSyntaxHighlighterRuleImExport->writeSettings(m_strSettingsFile, m_strSettingsKey);
    if (m_pSyntaxHighlighterRuleTable) {
        // Each file the rule table returns is counted as unwritten and listed once, even when it
        // is also the settings file.
        const QStringList lRuleFiles = m_pSyntaxHighlighterRuleTable->writeSettings(m_strSettingsFile, m_strSettingsKey);
        for (const QString& strFile : lRuleFiles) {
            if (!lUnwritten.contains(strFile))
                lUnwritten.append(strFile);
        }
    }
    // The warning is only set when at least one file failed.
    if (!lUnwritten.isEmpty())
        setWriteFailure(unwrittenFilesText(lUnwritten));
}

QString ViewerConfigureDialog::unwrittenFilesText(const QStringList& lFiles)
{
    QStringList lLines;
    for (const QString& strFile : lFiles) {
        // A path that is a directory gets its own reason. Every other failure is reported as not
        // writable.
        const QFileInfo info(strFile);
        lLines.append(QStringLiteral("%1 (%2)").arg(info.absoluteFilePath(),
                                                    info.isDir() ? QStringLiteral("it is a directory")
                                                                 : QStringLiteral("it cannot be written")));
    }
    return QStringLiteral("The settings and highlighting rules could not be stored in:\n%1\n\nThey are still in "
                          "this dialog: make the file writable and press OK again, or Cancel to drop them.")
        .arg(lLines.join(QLatin1Char('\n')));
}

void ViewerConfigureDialog::slotOk()
{
    // OK follows the base's protocol; Cancel below only rejects the dialog and writes nothing
    // here.
    runOk();
}

void ViewerConfigureDialog::slotCancel()
{
    reject();
}
