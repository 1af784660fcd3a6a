/* A game-state plug-in for the tests. It consumes keys that start with
   "plugin-", answers "plugin-answer" reads itself, and says yes to the host
   questions when told to through keys:
     plugin-mute = 1, plugin-restart = 1, plugin-menu = 1
   Every other key passes on. */

#include <string.h>

#include "core/platform/ZvModApi.h"

typedef struct {
    ZvModHandler base;
    int mute;
    int restart;
    int menu;
    char answer[64];
} TestHandler;

static TestHandler* Self(ZvModHandler* h) {
    return (TestHandler*)h;
}

static int SetState(ZvModHandler* h, const char* key, const char* value) {
    TestHandler* self = Self(h);
    int on = strcmp(value, "1") == 0;
    if (strncmp(key, "plugin-", 7) != 0) return 0;
    if (strcmp(key, "plugin-mute") == 0) self->mute = on;
    if (strcmp(key, "plugin-restart") == 0) self->restart = on;
    if (strcmp(key, "plugin-menu") == 0) self->menu = on;
    return 1;
}

static const char* GetState(ZvModHandler* h, const char* key, const char* value) {
    TestHandler* self = Self(h);
    if (strcmp(key, "plugin-answer") != 0) return value;
    strcpy(self->answer, "from plugin, after ");
    strncat(self->answer, value, sizeof self->answer - strlen(self->answer) - 1);
    return self->answer;
}

static int QueryRestartMode(ZvModHandler* h) {
    return Self(h)->restart;
}
static int QueryJumpToMenu(ZvModHandler* h) {
    return Self(h)->menu;
}
static int QueryMuteGame(ZvModHandler* h) {
    return Self(h)->mute;
}

static TestHandler g_handler;
static int g_live;
static int g_creates;

/* How often CreateHandler ran since the library was loaded. */
ZVMOD_EXPORT int CreateCalls(void) {
    return g_creates;
}

ZVMOD_EXPORT ZvModHandler* CreateHandler(void) {
    ++g_creates;
    if (g_live) return 0; /* one at a time is enough for the tests */
    memset(&g_handler, 0, sizeof g_handler);
    g_handler.base.SetState = SetState;
    g_handler.base.GetState = GetState;
    g_handler.base.QueryRestartMode = QueryRestartMode;
    g_handler.base.QueryJumpToMenu = QueryJumpToMenu;
    g_handler.base.QueryMuteGame = QueryMuteGame;
    /* QueryPaused stays null: the engine must treat that as "no". */
    g_live = 1;
    return &g_handler.base;
}

#ifndef ZV_PLUGIN_WITHOUT_DESTROY
ZVMOD_EXPORT void DestroyHandler(ZvModHandler* h) {
    if (h == &g_handler.base) g_live = 0;
}
#endif
