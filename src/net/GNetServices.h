#pragma once

class GNetSession;

// What the menus and modes reach of the application's network session. The application shell
// implements it; a mode finds it on its application object.
class GNetServices {
public:
    virtual GNetSession& Net() = 0;

protected:
    ~GNetServices() = default;
};
