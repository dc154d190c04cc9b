#pragma once
// An interface through which a folder asks the layers above it (or a seam that tests and tools
// fill in): the folder declares it, an upper one implements it, start-up makes the object and
// hands it to the session, which owns it (Session::set_port, Session::port). It names its place
// with `static constexpr int kPortSlot`: twice its folder's place in the layer order, plus 1 for
// the folder's second one. An empty place means that nobody answers (each caller says what it
// does then).
class Session;

class SessionPort {
public:
    virtual ~SessionPort() = default;
};
