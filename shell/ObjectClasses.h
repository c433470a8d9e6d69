// The object classes the program knows: the makers of every library, installed in the factory.
#pragma once

namespace velto::startup {

// Installs the makers of expressions, scalars, flags, lists, groups, built-in variables, geometry,
// bodies, CAD objects, lines, flexible bodies, joints, sensors, force elements, roads, tires, special
// forces, gravity, commands and analysis tasks. Start-up calls it before the type catalogue is built;
// the reference generator and the benchmarks call it to know the same classes.
void InstallObjectClasses();

}  // namespace velto::startup
