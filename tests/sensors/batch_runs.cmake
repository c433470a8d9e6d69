# Sensor tables written by batch runs of projects (tests/data/sensors), each row checked against the
# closed form of the mechanism's motion. Included by tests/CMakeLists.txt after the example runs.
set(_sensor_data ${CMAKE_CURRENT_SOURCE_DIR}/data/sensors)

# A 2 kg bob held at 0.5 rad from the vertical by a motion of its abscissa (L = 1 m, g = 9.80665 m/s²):
# the drive's force m·g·tan 0.5 = 10.71479 N and moment −m·g·L·sin 0.5 = −9.403117 N·m, the hinge's
# m·g = 19.6133 N; a 2 kg block on an 800 N/m spring: load −40·cos 20t N, acceleration −20·cos 20t m/s²;
# a second bob held by a motion of its angle: no force along x, the same moment. Under RK4 with a constant
# step every column within 1e-5; under Park's method (automatic step, six digits of t in the table) the
# held bobs within 1e-5 and the oscillating block within 5e-3.
set(_forces_check
    "function off(a, b, e) { d = a - b; if (d < 0) d = -d; return d > e * (1 + (b < 0 ? -b : b)) }
     { t = \$1; if (off(\$2, 10.7147946, 1e-5) || off(\$3, -9.4031169, 1e-5) || off(\$4, 19.6133, 1e-5) ||
                    off(\$5, -40 * cos(20 * t), E) || off(\$6, -20 * cos(20 * t), E) || off(\$7, 0, 1e-5) ||
                    off(\$8, -9.4031169, 1e-5)) { print \"row\", \$0; bad = 1 } }
     END { if (bad || NR < 20) exit 1 }")
add_test(NAME sensors_forces_in_table COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/force_sensors_run.vlr table forces.tbl "BEGIN { E = 1e-5 } ${_forces_check}")
add_test(NAME sensors_forces_in_table_park COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/force_sensors_run.vlr tablePark forcesPark.tbl "BEGIN { E = 5e-3 } ${_forces_check}")
set_tests_properties(sensors_forces_in_table sensors_forces_in_table_park PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

# Without corrections the largest constraint errors of the swinging pendulum are those of its hinge: the
# largest component of the drift of the bob's point at the hinge, and of that point's velocity. The run
# must also show errors beyond the settings' 1e-5 on velocities, which the kernel warns of.
add_test(NAME sensors_constraint_errors_in_table COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/constraint_errors_run.vlr table errors.tbl
         "function abs(a) { return a < 0 ? -a : a }
          function largest(a, b, c) { a = abs(a); b = abs(b); c = abs(c); return a > b ? (a > c ? a : c) : (b > c ? b : c) }
          function off(a, b) { return abs(a - b) > 1e-5 * b + 1e-14 }
          { p = largest(\$2, \$3, \$4); v = largest(\$6, \$7, \$8)
            if (off(\$5, p) || off(\$9, v)) { print \"row\", \$0; bad = 1 }
            if (\$9 > top) top = \$9 }
          END { if (bad || top < 1e-5) { print \"largest velocity error\", top; exit 1 } }")
set_tests_properties(sensors_constraint_errors_in_table PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTO_SETTINGS=${_sensor_data}/no_correction.conf")

# Motions whose laws are functions of the time: a sinusoid, x1 = 0.1·sin(2π/0.8·(t − 0.1)), and splines
# through points of x = 0.01·t³ given in the project and in a table beside it (a not-a-knot cubic spline
# reproduces a cubic); the blocks follow them at every row. The run starts from fresh settings, in the
# folder of the project and its table.
add_test(NAME sensors_motion_laws_in_table COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/motion_laws_run.vlr table laws.tbl
         "function off(a, b) { d = a - b; if (d < 0) d = -d; return d > 2e-6 + 1e-5 * (b < 0 ? -b : b) }
          { t = \$1; if (off(\$2, 0.1 * sin(2 * 3.14159265358979 / 0.8 * (t - 0.1))) || off(\$3, 0.01 * t * t * t) ||
                         off(\$4, 0.01 * t * t * t)) { print \"row\", \$0; bad = 1 } }
          END { if (bad || NR < 100) exit 1 }")
set_tests_properties(sensors_motion_laws_in_table PROPERTIES TIMEOUT 120 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;VELTO_SETTINGS=/dev/null;VELTO_FILES=${_sensor_data}/motion_law.tbl")
# An expression as a law is refused at opening, and the message names the laws a motion accepts.
add_test(NAME sensors_expression_law_refused COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/expression_law.vlr run --refused tablePieceLine)
set_tests_properties(sensors_expression_law_refused PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# A body burning 9 of its 10 kg at 1 kg/s under a constant 10 N: v = 10·ln(10/(10 − t)) at every row,
# 10·ln 2 = 6.931472 m/s at the end.
add_test(NAME sensors_mass_flow_in_table COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/mass_flow_run.vlr table speed.tbl
         "function off(a, b) { d = a - b; if (d < 0) d = -d; return d > 1e-5 * (1e-3 + (b < 0 ? -b : b)) }
          { t = \$1; if (off(\$2, 10 * log(10 / (10 - t)))) { print \"row\", \$0; bad = 1 } }
          END { if (bad || t != 5 || off(\$2, 6.9314718)) { print \"last\", t, \$2; exit 1 } }")
set_tests_properties(sensors_mass_flow_in_table PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

# Sensors of scalars only (tests/data/sensors/scalar_sensors_run.vlr): each row holds the formulas' values,
# 2.5, −2.640625 and 2.25, and a sensor of the time reading one of them, 2.5·t, through a 1 s swing.
add_test(NAME sensors_of_scalars_in_table COMMAND sh ${_run_example} $<TARGET_FILE:VeltoW>
         ${_sensor_data}/scalar_sensors_run.vlr table scalars.tbl
         "function off(a, b) { d = a - b; if (d < 0) d = -d; return d > 1e-5 * (1e-3 + (b < 0 ? -b : b)) }
          { t = \$1; if (off(\$2, 2.5) || off(\$3, -2.640625) || off(\$4, 2.25) || off(\$5, 2.5 * t)) { print \"row\", \$0; bad = 1 } }
          END { if (bad || NR < 50 || t != 1) { print \"rows\", NR, \"last\", t; exit 1 } }")
set_tests_properties(sensors_of_scalars_in_table PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
# The same sensors through a parametric analysis that changes p between its runs: at p = 0.75 + 0.5·(n − 1)
# each row holds 2·p + 1, −(p − 2.375)² and q − p = 3·p.
add_test(NAME sensors_of_scalars_in_sweep COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/studies/run_sweep.sh
         $<TARGET_FILE:VeltoW> ${_sensor_data}/scalar_sensors_run.vlr sweep
         "function off(a, b) { d = a - b; if (d < 0) d = -d; return d > 1e-6 * (1 + (b < 0 ? -b : b)) }
          { n++; p = 0.75 + 0.5 * (n - 1)
            if (off(\$1, p) || off(\$2, 2 * p + 1) || off(\$3, -(p - 2.375) * (p - 2.375)) || off(\$4, 3 * p)) { print \"row\", n, \$0; bad = 1 } }
          END { if (bad || n != 5) exit 1 }")
set_tests_properties(sensors_of_scalars_in_sweep PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
