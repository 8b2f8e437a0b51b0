// Every sound the program plays goes through this interface, so that tests can hear what was
// asked for instead of the sound card.
#ifndef BASE_SOUNDPLAYER_H
#define BASE_SOUNDPLAYER_H

#include <QString>

class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    // Plays a sound file of the working folder without waiting for it.
    virtual void play(const QString& fileName) = 0;

    // The player in use: the system's unless a test installed its own.
    static SoundPlayer& instance();
    // Installs p (not owned); nullptr returns to the system's.
    static void setInstance(SoundPlayer* p);
};

#endif
