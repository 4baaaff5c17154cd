// The project window of a custom control panel: shows its Designer form and runs the script that drives it.
#pragma once

#include "scene/callbackhost.h"
#include "scripting/childwindowscripthost.h"

#include <QFile>
#include <QPointer>

#include <memory>

class FormFileCopies;
class Widget;

// A panel's project window: shows the Designer form named by "UserInterfaceFileName" and hosts the script
// that drives it, with the form published as "ui". What reaches the panel's object is handed to the script;
// what the script sends leaves along the object's lines. Everything runs in the GUI thread.
class ChildWindowUi : public ChildWindowScriptHost, public CallbackHost
{
    Q_OBJECT

public:
    ChildWindowUi(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);
    ~ChildWindowUi() override;

    static ChildWindowUi* create(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);

    // (Re)loads the form; with bStartScript also opens a fresh script with "ui" and calls its "connect".
    void createUi(bool bStartDebugger, bool bStartScript);

    void readSettings() override;
    void writeSettings() override;
    void createToolBar();

    bool isCallbackReady() const override;

    static constexpr qint64 s_iMaxFormBytes = 16 * 1024 * 1024;

    QWidget* m_pForm = nullptr; // owned; null when no form is loaded
    QString m_strFormPath;
    QFile m_fileForm;
    // Why the last load gave no form; empty after a successful load.
    QString m_strLoadError;

public Q_SLOTS:
    void startDevice() override;
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override;

private:
    QWidget* loadForm();
    // Copies of the files the loaded form names; they live as long as the form.
    std::unique_ptr<FormFileCopies> m_pFormFiles;
    // The "ui" made while no form was loaded has no parent: the window owns it.
    QPointer<Widget> m_pOrphanWidget;
};
