// The translator object's window: shows the translator's catalogue as a tree and runs the script that
// builds protocols with the translator as "tr".
#pragma once

#include "scripting/childwindowscripthost.h"

#include <QHash>
#include <QJSValue>
#include <QSet>
#include <QStringList>

class TranslatorNode;
class TranslatorProtocol;
class TreeWidgetTranslatorObject;

// The translator object's window: its catalogue as a tree ("Name", "Function", "Result") and the script that
// builds protocols with the translator as "tr". Rows hold texts only; the window knows which row shows which
// protocol until the translator is emptied, so no row outlives the model object it was drawn from.
class ChildWindowTranslatorObject : public ChildWindowScriptHost
{
    Q_OBJECT

public:
    static ChildWindowTranslatorObject* create(Project* pProject, ConfigItem* pConfigItem,
                                               const QString& strSettingsKey);
    ChildWindowTranslatorObject(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ~ChildWindowTranslatorObject() override;

    // (Re)creates the tree with the translator's current protocols and, with bStartScript, runs the script.
    void createUi(bool bStartDebugger, bool bStartScript);
    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;
    void createToolBar();

    // A new protocol gets a top-level row; a changed one is drawn again once the running call has returned.
    void appendProtocolRow(TranslatorProtocol* pProtocol);
    void protocolRowChanged(TranslatorProtocol* pProtocol);
    void appendMessageRow(const QString& strName);
    // The translator is about to be emptied: the rows stay as they are, tied to nothing.
    void forgetNodes();

    TreeWidgetTranslatorObject* tree() const { return m_pTree; }

public Q_SLOTS:
    void startDevice() override;
    void itemClicked(QTreeWidgetItem* pItem, int iColumn);
    void treeWidgetDoubleClicked();
    void itemReleased(QTreeWidgetItem* pItem);
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames, bool bTrace);

private:
    void drawPendingProtocols();
    void drawProtocol(TranslatorProtocol* pProtocol);
    static void drawChildren(QTreeWidgetItem* pRow, const TranslatorNode* pNode);

    TreeWidgetTranslatorObject* m_pTree = nullptr;
    QHash<TranslatorProtocol*, QTreeWidgetItem*> m_hProtocolRows;
    QList<TranslatorProtocol*> m_lPendingProtocols;
    bool m_bDrawQueued = false;
};
