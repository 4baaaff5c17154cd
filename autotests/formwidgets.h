#pragma once

// Widgets of a Designer form by their object names. Header-only.

#include <QStringList>
#include <QTabWidget>
#include <QtGlobal>

// A widget of a form by its object name; a missing one ends the test run, as the form is then wrong.
template <class T>
T* w(const QObject* pParent, const QString& strName)
{
    T* pWidget = pParent->findChild<T*>(strName);
    if (!pWidget)
        qFatal("no widget %s", qPrintable(strName));
    return pWidget;
}

inline QStringList tabTexts(const QTabWidget* pTabs)
{
    QStringList lTexts;
    for (int i = 0; i < pTabs->count(); ++i)
        lTexts.append(pTabs->tabText(i));
    return lTexts;
}
