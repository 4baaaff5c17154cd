// Routes widget signals that scripts connect to through their host, so that the watchdog and the error
// report cover those calls as well.
#pragma once

#include <QJSValue>
#include <QObject>

class QJSEngine;
class Script;

// Script functions that a script connects to a widget's signal ("button.clicked.connect(f)") would be called
// by the engine directly, outside the watchdog and the error report. The gate puts itself between: the
// engine's connect and disconnect take a wrapper that hands every call to the host like any other call.
class ScriptSignalGate : public QObject
{
    Q_OBJECT

public:
    explicit ScriptSignalGate(Script* pScript);

    // Replaces connect and disconnect of the engine's functions; the result of the installing evaluation.
    QJSValue install(QJSEngine* pEngine);

    // Called by the wrappers: handler with receiver as "this" (undefined: none) and the signal's arguments.
    Q_INVOKABLE void call(const QJSValue& handler, const QJSValue& receiver, const QJSValue& arguments);

private:
    Script* m_pScript = nullptr; // the parent
};
