/* A tiny plug-in for the dynamic-library tests: the two handler exports a
   game plug-in has, and a counter that shows whether the library was really
   unloaded (it starts again at 0 after a reload). */

#define EXPORT __attribute__((visibility("default")))

static int g_live;
static int g_handler = 42;

EXPORT void* CreateHandler(void) {
    ++g_live;
    return &g_handler;
}

EXPORT void DestroyHandler(void* handler) {
    if (handler == &g_handler) --g_live;
}

EXPORT int LiveHandlers(void) {
    return g_live;
}
