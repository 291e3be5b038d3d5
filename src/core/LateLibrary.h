#pragma once

// A shared library opened by name at the first call that needs it, so that the
// program starts without it. Without it the program cannot go on.
#include <dlfcn.h>

#include <QtGlobal>

namespace LateLibrary {

inline void *open(const char *soname, const char *what)
{
    void *h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        qFatal("The %s could not be loaded: %s", what, dlerror());
    return h;
}

template <typename F>
F function(void *library, const char *what, const char *name)
{
    void *f = dlsym(library, name);
    if (!f)
        qFatal("The %s has no %s", what, name);
    return reinterpret_cast<F>(f);
}

} // namespace LateLibrary
