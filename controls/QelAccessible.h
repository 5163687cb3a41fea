#pragma once
// What screen readers and other assistive technology see of the skinned controls: one accessible
// interface per control class, handed out by a factory that Qt asks before its own.
#include <QAccessible>
#include <QString>

class QWidget;
class TQelTreeList;

// Installs the factory (idempotent). It installs itself when the program loads; calling it makes
// sure the linker keeps it.
void InstallQelAccessibility();

// A role other than the control class's own: a check button drawn as a play button is a toggle
// button (PushButton, checkable), a button that opens a menu a ButtonMenu.
void SetAccessibleRole(QWidget* control, QAccessible::Role role);

// The description every row of a list carries (what choosing a row does).
void SetAccessibleRowDescription(TQelTreeList* list, const QString& text);

// A caption as it is read: accelerator marks and surrounding blanks left out.
QString AccessibleCaption(const QString& caption);
