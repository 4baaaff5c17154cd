// Routes the reactions of a script's promises through their host, so that the watchdog and the error report
// cover them as well.
#pragma once

#include <QJSValue>
#include <QObject>

class QJSEngine;
class Script;

// The engine runs a promise's reactions ("then", "catch", "finally") from the event loop after the call that
// settled the promise has returned, outside the watchdog and the error report. The gate puts itself between:
// the engine's "then" takes wrappers that hand every reaction to the host like any other call; what the
// reaction returns or throws goes on to the next promise as before.
class ScriptPromiseGate : public QObject
{
    Q_OBJECT

public:
    explicit ScriptPromiseGate(Script* pScript);

    // Replaces "then" of the engine's promises; the result of the installing evaluation.
    QJSValue install(QJSEngine* pEngine);

    // Called by the wrappers: { threw, value } with the reaction's result, or its error as the value.
    Q_INVOKABLE QJSValue react(const QJSValue& reaction, const QJSValue& value);

private:
    Script* m_pScript = nullptr; // the parent
};
