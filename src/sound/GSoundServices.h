#pragma once

class GMusicStream;
class GSound;

// What the modes reach of the application's sound: the sound system, the music stream, and the
// application's start and stop of both. The application shell implements it; a mode finds it on
// its application object.
class GSoundServices {
public:
    // Starts sound for a menu run (menu 1: plain stereo) or a race, and the music stream with it;
    // 1 when sound started. StopSound ends both when sound runs.
    virtual int StartSound(int menu) = 0;
    virtual void StopSound() = 0;
    virtual GSound& Sound() = 0;
    virtual GMusicStream& Music() = 0;

protected:
    ~GSoundServices() = default;
};
