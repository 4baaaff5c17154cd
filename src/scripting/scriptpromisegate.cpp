// Installs the wrapper into the engine's promises, and hands each wrapped reaction to the host.
#include "scripting/scriptpromisegate.h"

#include "scene/scriptvalues.h"
#include "scripting/errorposition.h"
#include "scripting/script.h"

#include <QJSEngine>

namespace {

// "catch" and "finally" call "then" of the promise, so replacing "then" covers all three.
const char g_szInstall[] = R"JS((function (gate) {
    var nativeThen = Promise.prototype.then;
    if (typeof nativeThen !== "function")
        return;
    function guard(reaction) {
        if (typeof reaction !== "function")
            return reaction;
        return function (value) {
            var outcome = gate.react(reaction, value);
            if (outcome.threw)
                throw outcome.value;
            return outcome.value;
        };
    }
    Object.defineProperty(Promise.prototype, "then", {
        value: function (onFulfilled, onRejected) {
            return nativeThen.call(this, guard(onFulfilled), guard(onRejected));
        },
        writable: true, configurable: true});
}))JS";

} // namespace

// The script is both the QObject parent and the host that react calls, so the gate is deleted
// together with its script.
ScriptPromiseGate::ScriptPromiseGate(Script* pScript)
    : QObject(pScript)
    , m_pScript(pScript)
{
}

QJSValue ScriptPromiseGate::install(QJSEngine* pEngine)
{
    // Evaluating the source only yields the installing function. An evaluation error is returned
    // as it is, and then nothing has been replaced.
    QJSValue fnInstall = pEngine->evaluate(QString::fromUtf8(g_szInstall), hostCodeFileName());
    if (fnInstall.isError())
        return fnInstall;
    // Calling it with the gate as a script value replaces Promise.prototype.then. It yields
    // undefined both when it replaces "then" and when the engine has no native "then".
    return fnInstall.call({toScriptValue(pEngine, this)});
}

QJSValue ScriptPromiseGate::react(const QJSValue& reaction, const QJSValue& value)
{
    bool bThrew = false;
    // callReaction runs the reaction under the host and sets bThrew when it threw; result then
    // holds the thrown value. The script wrapper rethrows it, so the next promise is rejected with
    // that same value.
    QJSValue result = m_pScript->callReaction(reaction, value, &bThrew);
    QJSValue outcome = m_pScript->m_pEngine->newObject();
    outcome.setProperty(QStringLiteral("threw"), bThrew);
    outcome.setProperty(QStringLiteral("value"), result);
    return outcome;
}
