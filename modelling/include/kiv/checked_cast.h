// Checked casts of modelling objects by their run-time type, used where an object of a general
// class (an extractable, an expression) is to be taken as one of its derived classes.
#pragma once

// The object as `Class` when its run-time type is that class or derives from it; null for a null
// object or an object of another class.
template <class Class, class Object>
Class* KivCheckedCast(Object* object) {
  return object != nullptr && object->isType(Class::GetTypeInfo()) ? static_cast<Class*>(object) : nullptr;
}
