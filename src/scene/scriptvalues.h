#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

// Conversions between script values and the program's objects that scripts reach (scene objects, tests,
// conditions, user messages). Objects handed to a script stay owned by the program.
template <class T>
QJSValue toScriptValue(QJSEngine* pEngine, T* pObject)
{
    if (!pEngine || !pObject)
        return QJSValue(QJSValue::NullValue);
    QJSEngine::setObjectOwnership(pObject, QJSEngine::CppOwnership);
    return pEngine->newQObject(pObject);
}

// The object behind a script value when it is of class T; null for anything else.
template <class T>
T* fromScriptValue(const QJSValue& value)
{
    return qobject_cast<T*>(value.toQObject());
}
