// device_objects.h - how a group of device-bound objects is let go.
//
// Each part of the renderer keeps the COM pointers bound to its device together in one struct,
// declared in the order they are made, which the part inherits: they are its own members, under the
// names its calls (and their log lines) have always used. ReleaseAll lets go of all of them in one
// step, the last made first (as their destructors would), and leaves them as new, ready for the
// objects of the next device: a new object joins the struct and its part's create function, and no
// list of releases has to be kept in step with them.
#pragma once

#include <utility>

template <class Objects> void ReleaseAll(Objects& objects)
{
    Objects released = std::move(objects);
    objects = Objects();
} // `released` goes here, its members in reverse order of declaration.
