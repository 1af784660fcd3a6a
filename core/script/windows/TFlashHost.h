#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// Plays a movie file on top of the game window. The window script keeps at
// most one host and drives it from Lua ("_StartMovie", "StopMovie" and the
// movie variables).
//
// This build has no movie player: Start always fails, which is the host's
// own failure path (the script deletes the host and the game goes on
// without the movie). Main thread only.
class TFlashHost {
public:
    // The movie's file name as the script passes it.
    explicit TFlashHost(const str& movie) : mMovie(movie) {}
    // A host closes its movie when it is deleted.
    virtual ~TFlashHost();
    TFlashHost(const TFlashHost&) = delete;
    TFlashHost& operator=(const TFlashHost&) = delete;

    // Opens the movie: translate passes the localised texts to it,
    // interactive gives it the mouse. False when it cannot be shown.
    virtual bool Start(bool translate, bool interactive);
    virtual bool IsPlaying();
    // Valid while the movie plays.
    virtual void SetVariable(const str& name, const str& value);
    // The default when the movie does not define the variable.
    virtual str GetVariable(const str& name, const str& def);
    // Closes the movie's windows; a closed host stays closed.
    virtual void Close();

    const str& GetMovie() const { return mMovie; }

private:
    str mMovie;
};

}  // namespace VO50
