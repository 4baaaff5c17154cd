// What a scene object needs of a script host to have one of its global functions called on behalf of a
// connected sender.
#pragma once

#include <QJSValue>
#include <QString>
#include <QStringList>

// A script host that a scene object can ask to run a global function of its script on behalf of a connected
// sender: the script of a simulation, the script of a user-interface panel, a test script.
class CallbackHost
{
public:
    virtual ~CallbackHost() = default;

    // Whether a call would reach a script now: the script is open, the panel or test window is connected.
    virtual bool isCallbackReady() const = 0;
    // Runs the global function strCallback with the arguments; strCaller is the title of the calling object.
    virtual void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                              const QStringList& argNames, bool bTrace) = 0;
};
