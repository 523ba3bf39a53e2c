// What a La model tells the owner of links from outside into it (a solver's modelling objects
// extracted to its objects) about the objects it destroys.
#pragma once

class ZovLaObject;

class ZovLaObjectWatcher {
public:
  // The model's collection destroys the object next (it is still whole and in its model's table):
  // no link to it may outlive it, and its index may serve again.
  virtual void laObjectCollected(ZovLaObject* object) = 0;

protected:
  ~ZovLaObjectWatcher() = default;
};
