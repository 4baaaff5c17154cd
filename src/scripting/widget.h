// The "ui" object of a control panel's script, through which the script finds the form's widgets by name.
#pragma once

#include <QWidget>

// An invisible widget inside a panel's loaded form, published to the panel's script as "ui": the script finds
// the form's widgets through it by name.
class Widget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

public Q_SLOTS:
    // The first widget below the form's top widget, depth first, whose object name equals strChild exactly;
    // null without a form or without such a widget.
    virtual QWidget* findChild(QString strChild);
};
