/* The interface of a game-state plug-in (a ".zvmod" shared library).

   A plug-in exports two C functions under these exact names:

     ZvModHandler* CreateHandler(void);
         Makes the plug-in's handler; null when it cannot.
     void DestroyHandler(ZvModHandler* handler);
         Frees what CreateHandler made.

   The handler is a table of functions, each given the handler itself first.
   A plug-in usually puts a ZvModHandler first in a structure of its own and
   casts back in its functions. Texts are zero-terminated UTF-8. The engine
   calls from its main thread only, never after DestroyHandler, and never
   calls a null entry (a null entry answers as the defaults below).

   SetState          a key and its value were written; non-zero consumes the
                     key, so later handlers do not see it.
   GetState          the value to report for key, given what the handlers
                     before this one reported (value); return value itself to
                     leave it. The text must stay valid until the next call
                     on this handler. Null counts as "". Default: value.
   QueryRestartMode  non-zero: the host wants the game restarted. Default 0.
   QueryJumpToMenu   non-zero: the host wants the main menu. Default 0.
   QueryMuteGame     non-zero: the host wants the game silent. Default 0.
   QueryPaused       non-zero: the host holds the game paused. Default 0. */

#ifndef ZV_MOD_API_H
#define ZV_MOD_API_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZvModHandler ZvModHandler;

struct ZvModHandler {
    int (*SetState)(ZvModHandler* self, const char* key, const char* value);
    const char* (*GetState)(ZvModHandler* self, const char* key, const char* value);
    int (*QueryRestartMode)(ZvModHandler* self);
    int (*QueryJumpToMenu)(ZvModHandler* self);
    int (*QueryMuteGame)(ZvModHandler* self);
    int (*QueryPaused)(ZvModHandler* self);
};

typedef ZvModHandler* (*ZvModCreateHandlerFunc)(void);
typedef void (*ZvModDestroyHandlerFunc)(ZvModHandler* handler);

/* Marks the two exports when a plug-in builds with hidden visibility. */
#define ZVMOD_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif
