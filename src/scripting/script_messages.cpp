// The script interface to messages: what a script sends (commands, messages, responses, traces) and the calls
// into the script for what its object receives.
#include "scripting/script.h"

#include "devices/receivebudget.h"
#include "scene/scriptvalues.h"
#include "scripting/scriptoutbox.h"
#include "scripting/simthread.h"

#include <QDateTime>
#include <QDebug>
#include <QJSEngine>
#include <QRegularExpression>

namespace {

// True for any metadata that begins with "script"; such commands, responses and messages carry
// code or a function name to run, not data for the callbacks.
bool isScriptRequest(const QString& strMetadata)
{
    return strMetadata.startsWith(QLatin1String("script"));
}

QString quoted(const QString& str)
{
    return QLatin1Char('"') + str + QLatin1Char('"');
}

// "yyyy.MM.dd hh:mm:ss.zzz", written digit by digit: the format parser of QDateTime::toString costs more than
// the whole call into the script.
QString formatTime(const QDateTime& tTimestamp)
{
    // An invalid timestamp gives an empty text, and timeText treats an empty cached text as stale,
    // so it formats again on every such call.
    if (!tTimestamp.isValid())
        return QString();
    const QDate date = tTimestamp.date();
    const QTime time = tTimestamp.time();
    // put() writes only non-negative values of at most the given digit count, so years outside
    // 0..9999 take the slower toString path.
    if (date.year() < 0 || date.year() > 9999)
        return tTimestamp.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    // 23 characters: 17 digits (4+2+2+2+2+2+3) and 6 separators; every position is written below,
    // so nothing of the uninitialized buffer is left.
    QString strText(23, Qt::Uninitialized);
    QChar* p = strText.data();
    // Writes iValue right-aligned in exactly iDigits decimal digits, from the last position back,
    // padding with zeros: put(7, 2) gives "07", put(123, 4) gives "0123".
    auto put = [&p](int iValue, int iDigits) {
        for (int i = iDigits - 1; i >= 0; --i) {
            p[i] = QLatin1Char(char('0' + iValue % 10));
            iValue /= 10;
        }
        p += iDigits;
    };
    auto sep = [&p](char c) { *p++ = QLatin1Char(c); };
    put(date.year(), 4);
    sep('.');
    put(date.month(), 2);
    sep('.');
    put(date.day(), 2);
    sep(' ');
    put(time.hour(), 2);
    sep(':');
    put(time.minute(), 2);
    sep(':');
    put(time.second(), 2);
    sep('.');
    put(time.msec(), 3);
    return strText;
}

// The time text of a message; consecutive messages of the same millisecond share one formatted text.
QString timeText(const QDateTime& tTimestamp)
{
    // thread_local, so each thread keeps its own last stamp and text and no lock is needed.
    thread_local QDateTime t_tLast;
    thread_local QString t_strLast;
    // Stamps are compared with QDateTime equality, so a burst of messages in one millisecond
    // reuses one text.
    if (tTimestamp != t_tLast || t_strLast.isEmpty()) {
        t_tLast = tTimestamp;
        t_strLast = formatTime(tTimestamp);
    }
    return t_strLast;
}

} // namespace

// ---- sending ---------------------------------------------------------------------------------------------------

Message Script::newMessage(const QString& strTarget, const QString& strPayload, const QString& strMetadata) const
{
    // The source is the script's title, and the timestamp is taken here, when the message is
    // built, not when it is delivered or after a wait for room.
    return Message(m_strTitle, strTarget, QDateTime::currentDateTime(), strPayload, strMetadata);
}

void Script::emitCommand(const Message& mMsg)
{
    // mMsg is captured by reference, so the lambda must not be kept beyond the sendWaitingForRoom
    // call.
    sendWaitingForRoom([this, &mMsg]() { Q_EMIT command(mMsg); });
}

void Script::emitMessage(const Message& mMsg)
{
    sendWaitingForRoom([this, &mMsg]() { Q_EMIT message(mMsg); });
}

void Script::emitResponse(const Message& mMsg)
{
    sendWaitingForRoom([this, &mMsg]() { Q_EMIT response(mMsg); });
}

// Outside a script call (depth 0) fnSend runs directly, with no flow control. Inside one, fnSend
// goes to SimThread::sendNotingFull, which gives back the simulation threads it found full. The
// call then pumps events until every one of them and, if it was full, the outbox has room, or
// until waitsEnd() ends the wait. So the wait throttles what the script sends next.
void Script::sendWaitingForRoom(const std::function<void()>& fnSend)
{
    if (m_iCallDepth == 0) {
        fnSend();
        return;
    }
    const QList<QPointer<SimThread>> lFull = SimThread::sendNotingFull(fnSend);
    // The outbox hands on while the call pumps, unless it is handing on further down the stack already. The stop
    // sequence's own stop() and disconnect() write what they must without waiting: their command waits for them.
    const bool bOutboxFull = m_pOutbox && !m_bStopSequence && m_pOutbox->full() && !m_pOutbox->isHandingOn();
    if (lFull.isEmpty() && !bOutboxFull)
        return;
    // A receiver slower than the call is not the script's time. The call waits as in a sleep: the window goes
    // on, what comes for this host waits, and a stop (close, quit) ends the wait at once.
    const bool bWasWaiting = m_watchdog.setWaiting(true);
    const auto fnOutboxHasRoom = [this, bOutboxFull]() { return !bOutboxFull || m_pOutbox->hasRoom(); };
    while (!(SimThread::haveRoom(lFull) && fnOutboxHasRoom()) && !waitsEnd()) {
        pumpEvents();
        // The simulations may have made room while the events ran: wait only for what still has none.
        if (!SimThread::haveRoom(lFull))
            SimThread::waitForRoom(lFull, s_iRoomPollMs);
        else if (!fnOutboxHasRoom())
            SimThread::waitForRoom(m_pOutbox->waitsFor(), s_iRoomPollMs);
    }
    m_watchdog.setWaiting(bWasWaiting);
}

// A trace is a command with an empty target, the text as payload and "trace" as metadata.
void Script::emitTrace(const QString& strText)
{
    emitCommand(newMessage(QString(), strText, QStringLiteral("trace")));
}

void Script::sendCommand(QString strCommand)
{
    // The one-argument form puts the command text in the metadata, with an empty target and
    // payload.
    emitCommand(newMessage(QString(), QString(), strCommand));
}

void Script::sendCommand(QString strTarget, QString strCommand)
{
    emitCommand(newMessage(strTarget, QString(), strCommand));
}

void Script::sendCommand(QString strTarget, QString strCommand, QString strMetadata)
{
    // Here the second argument becomes the payload: sendCommand("x", "run", "m") sends target "x",
    // payload "run", metadata "m".
    emitCommand(newMessage(strTarget, strCommand, strMetadata));
}

void Script::sendMessage(QString strPayload)
{
    sendMessage(QString(), strPayload, QString());
}

void Script::sendMessage(QString strTarget, QString strPayload)
{
    sendMessage(strTarget, strPayload, QString());
}

void Script::sendMessage(QString strTarget, QString strPayload, QString strMetadata)
{
    sendMessage(QString(), strTarget, strPayload, strMetadata);
}

void Script::sendMessage(QString strTargetProject, QString strTarget, QString strPayload, QString strMetadata)
{
    // Only messages reject an empty payload. Commands and responses with an empty payload are
    // still sent, and the rejection is itself sent as a trace command.
    if (strPayload.isEmpty()) {
        trace(QStringLiteral("Error: strPayload is empty!"));
        return;
    }
    Message mMsg = newMessage(strTarget, strPayload, strMetadata);
    // Only messages carry a target project; newMessage does not set it.
    mMsg.m_strTargetProject = strTargetProject;
    emitMessage(mMsg);
}

void Script::sendResponse(QString strPayload)
{
    emitResponse(newMessage(QString(), strPayload, QString()));
}

void Script::sendResponse(QString strTarget, QString strPayload)
{
    emitResponse(newMessage(strTarget, strPayload, QString()));
}

void Script::sendResponse(QString strTarget, QString strPayload, QString strMetadata)
{
    emitResponse(newMessage(strTarget, strPayload, strMetadata));
}

void Script::log(QString strText)
{
    emitCommand(newMessage(QString(), strText, QStringLiteral("log")));
}

void Script::trace(QString strText)
{
    emitTrace(strText);
}

void Script::useMSecsSinceEpochTimeStamp(bool bMsSinceEpoch)
{
    // Affects only the fallback call to the script's processMessage: registered callbacks always
    // get the time as text.
    m_bMsSinceEpoch = bMsSinceEpoch;
}

// ---- receiving -------------------------------------------------------------------------------------------------

void Script::processCommand(const Message& mMsg)
{
    if (!m_pEngine)
        return;
    // The lambda holds a copy of mMsg because, when waitWhilePumping takes the call (true),
    // processCommand runs again from that copy after this call has returned.
    if (waitWhilePumping([this, mMsg]() { processCommand(mMsg); }, ReceiveBudget::costOf(mMsg)))
        return;
    // Other commands and responses are ignored here; a script request's payload is evaluated as
    // code.
    if (isScriptRequest(mMsg.m_strMetadata))
        evaluateWatched(mMsg.m_strPayload);
}

void Script::processResponse(const Message& mMsg)
{
    // Responses are handled exactly like commands.
    processCommand(mMsg);
}

// The sender holds the message until fnRelease runs. With Admission::Now the message is processed
// here. With Waits, fnRelease goes to admit together with the call, and this returns without
// calling it. Any other outcome, or no engine, drops the message, and fnRelease runs here.
void Script::processHeldMessage(const Message& mMsg, const std::function<void()>& fnRelease)
{
    if (m_pEngine) {
        const Admission admission = admit([this, mMsg]() { processMessage(mMsg); }, 0, true, fnRelease);
        if (admission == Admission::Waits)
            return;
        if (admission == Admission::Now)
            processMessage(mMsg);
    }
    fnRelease();
}

QJSValueList Script::messageArguments(const Message& mMsg, bool bNumericTime) const
{
    QJSValueList args;
    args.reserve(4);
    if (bNumericTime)
        args.append(QJSValue(double(mMsg.m_tTimestamp.toMSecsSinceEpoch())));
    else
        args.append(QJSValue(timeText(mMsg.m_tTimestamp)));
    args.append(QJSValue(mMsg.m_strSource));
    args.append(QJSValue(mMsg.m_strPayload));
    args.append(QJSValue(mMsg.m_strMetadata));
    return args;
}

// Returns 1 when the handler's result converts to true, else 0. It also returns 0 without an
// engine, or when the call is deferred.
int Script::processMessage(const Message& mMsg)
{
    if (!m_pEngine)
        return 0;
    if (waitWhilePumping([this, mMsg]() { processMessage(mMsg); }, ReceiveBudget::costOf(mMsg)))
        return 0;
    QJSValue result;
    // An ordinary message goes to each registered callback that matches it, in index order. Only
    // when none matches does it go to the script's global processMessage.
    if (!isScriptRequest(mMsg.m_strMetadata)) {
        int i = m_lCallbacks.nextMatch(mMsg, -1);
        if (i < 0)
            return callWatched(QStringLiteral("processMessage"), messageArguments(mMsg, m_bMsSinceEpoch)).toBool() ? 1 : 0;
        // The arguments are built once and shared by all matching callbacks, with the time as
        // text.
        const QJSValueList args = messageArguments(mMsg, false);
        while (i >= 0) {
            const QString strCallback = m_lCallbacks.callbackAt(i);
            bool bError = false;
            result = callWatched(strCallback, args, &bError);
            if (bError)
                emitTrace(QStringLiteral("callBack Exception: cannot find callback ") + quoted(strCallback));
            // The next search starts above i, in the list as it stands after the callback ran.
            i = m_lCallbacks.nextMatch(mMsg, i);
        }
        // Only the last callback's result decides the return value.
        return result.toBool() ? 1 : 0;
    }

    // For a script request, a payload containing '(', ')' or ';' is evaluated as code, e.g.
    // "f(1)". Otherwise it names a global function, e.g. "f", which is called with no argument or
    // with one pMessage value.
    static const QRegularExpression reCode(QStringLiteral("[();]"));
    if (mMsg.m_strPayload.contains(reCode)) {
        result = evaluateWatched(mMsg.m_strPayload);
    } else if (!globalFunction(mMsg.m_strPayload).isCallable()) {
        emitTrace(QStringLiteral("callBack Exception: is not a callback: ") + quoted(mMsg.m_strPayload));
    } else {
        QJSValueList args;
        if (mMsg.m_strMetadata.contains(QLatin1String("translatorcallback"))) {
            // The pMessage value is taken out of the comma-separated metadata, and it is passed
            // only when it is a non-empty string.
            const QJSValue value = extractVariable(mMsg.m_strMetadata, QStringLiteral(","), QStringLiteral("pMessage"));
            if (value.isString() && !value.toString().isEmpty())
                args.append(value);
        }
        bool bError = false;
        result = callWatched(mMsg.m_strPayload, args, &bError);
        if (bError)
            emitTrace(QStringLiteral("callBack Exception in callback ") + quoted(mMsg.m_strPayload));
    }
    // Only the script-request paths reach checkError; the callback paths above have already
    // returned.
    checkError(result, m_lIncludeLines);
    return result.toBool() ? 1 : 0;
}

void Script::emitSignalCallCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                                    bool bTrace)
{
    // The values may belong to another engine, or to an engine of another thread.
    Q_EMIT signalCallCallback(strCaller, strCallback, toEngineFreeList(args), argNames, bTrace);
}

// The argument texts are taken before the engine check, so a length mismatch is logged even
// without an engine. A missing function is reported as a thrown error through checkError. With
// bTrace, a result with empty text leads to a trace. Example: args ("a", "", "c") with names (x,
// y, z) give "tried to call: f(x\nz) in <title>".
void Script::callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames, bool bTrace)
{
    QStringList lTexts;
    lTexts.reserve(args.size());
    for (const QJSValue& value : std::as_const(args))
        lTexts.append(value.toString());
    const bool bSameLength = argNames.size() == args.size();
    if (!bSameLength)
        qDebug() << "Script::callCallback: Error: args and argNames does not match:" << strCaller << strCallback
                 << "(" << argNames << ")=(" << lTexts << ")";
    if (!m_pEngine)
        return;
    if (waitWhilePumping([=]() { callCallback(strCaller, strCallback, args, argNames, bTrace); },
                         ReceiveBudget::s_iMessageOverhead))
        return;
    // Only a falsy value counts as not found; a truthy value that is not callable goes on to
    // callWatched.
    if (!globalFunction(strCallback).toBool()) {
        m_pEngine->throwError(QStringLiteral("tried to call (but not found): ") + strCallback);
        if (m_pEngine->hasError())
            checkError(m_pEngine->catchError(), m_lIncludeLines);
        return;
    }
    // An error of the called function (a test function, a test's callback) is reported like any other.
    const QJSValue result = callWatched(strCallback, args, nullptr);
    // Without bTrace, or when the result has text, nothing is traced.
    if (!result.toString().isEmpty() || !bTrace)
        return;
    QString strText = QStringLiteral("tried to call: ") + strCallback + QLatin1Char('(');
    for (int i = 0; i < lTexts.size(); ++i) {
        // A non-empty argument shows its name when the lists match, and its own text otherwise. A
        // newline goes in only before a non-empty text.
        strText += (!lTexts.at(i).isEmpty() && bSameLength) ? argNames.at(i) : lTexts.at(i);
        if (i + 1 < lTexts.size() && !lTexts.at(i + 1).isEmpty())
            strText += QLatin1Char('\n');
    }
    strText += QStringLiteral(") in ") + m_strTitle;
    if (!bSameLength)
        qDebug().noquote() << QStringLiteral("Script::callCallback: Error: args and argNames does not match:")
                           << strText;
    // The trace carries strCaller as its source, not this script's title as newMessage would.
    emitCommand(Message(strCaller, QString(), QDateTime::currentDateTime(), strText, QStringLiteral("trace")));
}

// Calls each registration whose metadata expression text equals strCallback (compared as text, not
// matched), in index order. Each gets the four arguments of a message built here, with an empty
// target, the current time, and the time passed as text.
void Script::callCallback(QString strSource, QString strPayload, QString strMetadata, QString strCallback)
{
    if (!m_pEngine)
        return;
    const Message mMsg(strSource, QString(), QDateTime::currentDateTime(), strPayload, strMetadata);
    if (waitWhilePumping([=]() { callCallback(strSource, strPayload, strMetadata, strCallback); },
                         ReceiveBudget::costOf(mMsg)))
        return;
    for (int i = m_lCallbacks.findMetadata(strCallback, -1); i >= 0; i = m_lCallbacks.findMetadata(strCallback, i))
        callWatched(m_lCallbacks.callbackAt(i), messageArguments(mMsg, false));
}

// pbThrew must not be null. It is set false first, then to runWatched's error flag. A reaction
// without a name is reported as "a promise reaction()", one named "done" as "done()". A reaction
// is never deferred through waitWhilePumping.
QJSValue Script::callReaction(const QJSValue& reaction, const QJSValue& value, bool* pbThrew)
{
    *pbThrew = false;
    // A host being stopped runs nothing more; the chain goes on without it.
    if (!m_pEngine || RunningScriptCalls::isStopping(this))
        return QJSValue();
    QString strName = reaction.property(QStringLiteral("name")).toString();
    if (strName.isEmpty())
        strName = QStringLiteral("a promise reaction");
    bool bError = false;
    const QJSValue result =
        runWatched([&reaction, &value]() { return reaction.call({value}); }, strName + QStringLiteral("()"), &bError);
    *pbThrew = bError;
    return result;
}

// A handler that cannot be called is ignored. An object receiver becomes the handler's this. The
// deferred copy captures handler, receiver and args by value, and errors are not passed back
// (nullptr flag).
void Script::callConnectedHandler(const QJSValue& handler, const QJSValue& receiver, const QJSValueList& args)
{
    if (!m_pEngine || !handler.isCallable())
        return;
    if (waitWhilePumping([=]() { callConnectedHandler(handler, receiver, args); }, ReceiveBudget::s_iMessageOverhead))
        return;
    QString strName = handler.property(QStringLiteral("name")).toString();
    if (strName.isEmpty())
        strName = QStringLiteral("a function connected to a signal");
    runWatched(
        [&handler, &receiver, &args]() {
            return receiver.isObject() ? handler.callWithInstance(receiver, args) : handler.call(args);
        },
        strName + QStringLiteral("()"), nullptr);
}
