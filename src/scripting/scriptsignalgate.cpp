// Installs the wrapper into the engine's connect and disconnect, and hands each wrapped call to the host.
#include "scripting/scriptsignalgate.h"

#include "scene/scriptvalues.h"
#include "scripting/errorposition.h"
#include "scripting/script.h"

#include <QJSEngine>

namespace {

// Keeps one wrapper per handler and receiver, so that disconnect finds what connect connected.
const char g_szInstall[] = R"JS((function (gate) {
    var nativeConnect = Function.prototype.connect;
    var nativeDisconnect = Function.prototype.disconnect;
    if (typeof nativeConnect !== "function" || typeof nativeDisconnect !== "function")
        return;
    var wrappers = new Map();
    function wrapperOf(receiver, handler, create) {
        var byReceiver = wrappers.get(handler);
        if (!byReceiver) {
            if (!create)
                return undefined;
            byReceiver = new Map();
            wrappers.set(handler, byReceiver);
        }
        var wrapper = byReceiver.get(receiver);
        if (!wrapper && create) {
            wrapper = function () { gate.call(handler, receiver, Array.prototype.slice.call(arguments)); };
            byReceiver.set(receiver, wrapper);
        }
        return wrapper;
    }
    function pass(native, create) {
        return function () {
            var receiver = arguments.length >= 2 ? arguments[0] : undefined;
            var handler = arguments.length >= 2 ? arguments[1] : arguments[0];
            if (typeof handler !== "function")
                return native.apply(this, arguments);
            var wrapper = wrapperOf(receiver, handler, create);
            if (!wrapper)
                return native.apply(this, arguments);
            return native.call(this, wrapper);
        };
    }
    Object.defineProperty(Function.prototype, "connect", {value: pass(nativeConnect, true), writable: true, configurable: true});
    Object.defineProperty(Function.prototype, "disconnect", {value: pass(nativeDisconnect, false), writable: true, configurable: true});
}))JS";

} // namespace

// The script is both the QObject parent and the host that call reaches, so the gate is deleted
// together with its script.
ScriptSignalGate::ScriptSignalGate(Script* pScript)
    : QObject(pScript)
    , m_pScript(pScript)
{
}

QJSValue ScriptSignalGate::install(QJSEngine* pEngine)
{
    // Evaluating the source only yields the installing function. An evaluation error is returned
    // unchanged, and then connect and disconnect stay native.
    QJSValue fnInstall = pEngine->evaluate(QString::fromUtf8(g_szInstall), hostCodeFileName());
    if (fnInstall.isError())
        return fnInstall;
    // Applying it with the gate as a script value replaces both connect and disconnect. If either
    // native is not a function, it returns early and replaces neither.
    return fnInstall.call({toScriptValue(pEngine, this)});
}

// The wrapper passes the signal's arguments as an array copied with Array.prototype.slice.
// receiver is undefined when connect was given only the handler, and then the handler runs with no
// "this".
void ScriptSignalGate::call(const QJSValue& handler, const QJSValue& receiver, const QJSValue& arguments)
{
    QJSValueList args;
    // The array is read by its length and each index, so a signal without arguments gives an empty
    // list.
    const int iCount = arguments.property(QStringLiteral("length")).toInt();
    args.reserve(iCount);
    for (int i = 0; i < iCount; ++i)
        args.append(arguments.property(quint32(i)));
    // The host makes the call, so the handler runs under the watchdog and its errors reach the
    // error report like those of any other script call.
    m_pScript->callConnectedHandler(handler, receiver, args);
}
