// Series of independent runs from the command line, and the program as a worker of a series.
//
//   VeltoW "[hide series=runs.tbl workers=4]" "model.vlr@result@1"
//   mpirun -n 8 VeltoW "[hide mpi series=runs.tbl]" "model.vlr@result@1"
//
// Each row of the series table is a run: its columns name scalars of the project's root assembly, which
// take the row's values (in the columns' units) in a private copy of the project; the run executes the
// command object and the files it writes beside its project land in the folder "<table>_runs/NNNN/"
// beside the series table (NNNN the row's number). Runs are made by as many worker processes of this
// program as the option "workers=" says, else the setting "Workers", else as this machine has cores; with
// "mpi" the ranks of an MPI job share them. "runLimit=" gives the seconds a run may take. Each finished
// run is reported on standard output; each failed one on standard error with its message. The exit code
// is 0 when every run succeeded, 7 when one failed, 3 when the series table does not read, 1 when the
// program cannot take part in an MPI job.
#pragma once

#include "kvcore/kvstring.h"
#include "runner/Pool.h"

#include <string>
#include <vector>

namespace velto::series {

// Whether the option starts the program as a worker of a series ("worker"), or runs a series.
bool IsWorkerStart(const kvstring& option);
bool IsSeriesStart(const kvstring& option);

// When the points of the analysis tasks go to worker processes (InstallStudyPool), starts the workers now,
// so that they are ready when the first points come.
void StartStudyWorkers();

// The worker's life: requests on standard input, answers on descriptor 3, until the requests end.
int ServeAsWorker();
// The series of the command line (see above); the program's exit code.
int RunSeries(const kvstring& option, const kvstring& file, const kvstring& object);

// One run in this process: opens the project copy, gives the scalars their values, runs the command,
// reads the sensors and closes the project again.
runner::RunResult RunInThisProgram(const runner::RunSpec& spec, const std::string& projectCopy);

// How a pool of this program's workers is made for the option: the program with the option's words and
// "worker" added, as many workers as the option, the setting or the cores say, the run limit.
runner::PoolOptions WorkerPoolOptions(const kvstring& option);
// The setting "Workers" (0: as many as cores), kept under the program's properties.
int GetWorkersSetting();
void SetWorkersSetting(int workers);

// The points of an analysis made as a series: the project file (an engine that works on an open project
// saves it, or a copy, first), the command to run at each point, the scalars whose values each point
// gives (in SI, one per scalar) and the sensors read after the command. One RunSpec per point, in order.
std::vector<runner::RunSpec> PointRuns(const std::string& project, const std::string& command,
                                       const std::vector<std::string>& scalars,
                                       const std::vector<std::vector<double>>& points,
                                       const std::vector<std::string>& sensors);
// The program's pool of workers, made at first use with the command line's option (workers=, runLimit=,
// the words the workers share) and kept until the program ends; an engine runs its points with
// ProgramPool().Run(PointRuns(...)).
runner::LocalPool& ProgramPool();
// The command line's option, for the program's pool (kept at start).
void RememberStartOption(const kvstring& option);

// With "workers=N" in the option (and no series), the analysis tasks of the run compute their points in
// the program's pool of workers: each point opens the project file afresh in a private copy. Points go
// to the pool only when the project is saved as it is (not modified) and the command, the varied scalars
// and the variables read are named objects of its root assembly; otherwise they run in this process.
// Nothing without the option.
void InstallStudyPool(const kvstring& option);

// The message of a failed run as the program words it (the runner's own endings in the program's
// language, the run's messages as they are).
kvstring FailureText(const runner::RunResult& result);

}  // namespace velto::series
