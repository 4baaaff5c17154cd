// Hands the program's objects to scripts and back, and copies script values so that they can cross to another
// engine or thread.
#pragma once

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QJSValue>
#include <QList>
#include <QObject>

// Conversions between script values and the program's objects that scripts reach (scene objects, tests,
// conditions, user messages). Objects handed to a script stay owned by the program.

// The wrapper a script sees for pObject; null without an engine or an object.
template <class T>
QJSValue toScriptValue(QJSEngine* pEngine, T* pObject)
{
    if (!pEngine || !pObject)
        return QJSValue(QJSValue::NullValue);
    QJSEngine::setObjectOwnership(pObject, QJSEngine::CppOwnership);
    return pEngine->newQObject(pObject);
}

// A copy of a script value that belongs to no engine, so that it can be handed to another engine or thread
// (an engine refuses arguments created by another one, and its values may only be touched in its thread).
// Numbers, booleans, strings, null and undefined stay what they are; objects and arrays become their JSON
// text; anything else (functions, wrapped objects) its text.
inline QJSValue toEngineFreeValue(const QJSValue& value)
{
    if (value.isUndefined())
        return QJSValue();
    if (value.isNull())
        return QJSValue(QJSValue::NullValue);
    if (value.isBool())
        return QJSValue(value.toBool());
    if (value.isNumber())
        return QJSValue(value.toNumber());
    if (value.isString())
        return QJSValue(value.toString());
    if ((value.isArray() || value.isObject()) && !value.isCallable() && !value.isQObject()) {
        const QJsonValue json = QJsonValue::fromVariant(value.toVariant());
        if (json.isObject())
            return QJSValue(QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)));
        if (json.isArray())
            return QJSValue(QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)));
    }
    return QJSValue(value.toString());
}

inline QJSValueList toEngineFreeList(const QJSValueList& lValues)
{
    QJSValueList lFree;
    lFree.reserve(lValues.size());
    for (const QJSValue& value : lValues)
        lFree.append(toEngineFreeValue(value));
    return lFree;
}
