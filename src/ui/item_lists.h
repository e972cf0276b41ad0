// List boxes and combo boxes hold the same kind of item list; these read and change either
// (the limits of what a script may put in are the form's rules, control_rules.h).
#pragma once

#include <QStringList>

class QWidget;

namespace item_lists {

int Count(QWidget* list);
QString Item(QWidget* list, int index);
int Selected(QWidget* list);            // -1 when nothing is selected
void Select(QWidget* list, int index);  // out of range selects nothing; raises no event
void Add(QWidget* list, const QString& item);
void Remove(QWidget* list, int index);
void Replace(QWidget* list, const QStringList& items);  // nothing selected afterwards
QStringList Items(QWidget* list);

}  // namespace item_lists
