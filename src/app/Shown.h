#pragma once

// What a frame shows besides bodies and outlines; the keys V, A and L hide
// and show them. Hidden drawings are not computed at all. No Allegro here.
struct Shown {
    bool velocities = true;     // the velocity arrows (green on balls, blue on walls)
    bool accelerations = true;  // the magenta acceleration arrows
    bool labels = true;         // the balls' numbers
};

// What is left shown when the given drawings are hidden.
inline Shown ShownHiding(bool velocities, bool accelerations, bool labels) {
    Shown shown;
    shown.velocities = !velocities;
    shown.accelerations = !accelerations;
    shown.labels = !labels;
    return shown;
}
