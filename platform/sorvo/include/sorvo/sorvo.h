/* The Sorvo LP/MIP library: C interface.
 *
 * Conventions
 *  - Every function that can fail returns 0 for success or one of the SVOERR_ codes; counting and
 *    type queries (SVOLgetnumcols, SVOLgetstat, SVOLgetprobtype, ...) return their value instead
 *    (0 when the environment or problem is not valid). SVOLgeterrorstring gives the text of a code.
 *  - Every failure except SVOERR_NEGATIVE_SURPLUS writes that same text on the environment's error
 *    channel.
 *  - Row and column indices and counts are 32-bit; non-zero counts and begin arrays are 64-bit
 *    (SVOSIZE). A query whose arrays are too small returns SVOERR_NEGATIVE_SURPLUS and stores in
 *    its surplus argument minus the missing room; a call with no room only asks for the size.
 *  - Ranges ('R' rows): a row with right-hand side rhs and range value r is rhs <= a x <= rhs + r
 *    when r >= 0 and rhs + r <= a x <= rhs when r < 0.
 *  - Slacks are rhs - a x for every row.
 *  - The objective is sense * (offset + c x + 1/2 x'Qx) with Q symmetric.
 *  - Any change of a problem discards its solution.
 *  - One thread uses an environment and its problems at a time; only the terminate flag may be
 *    written from another thread (atomically, e.g. through std::atomic_ref<int>).
 */
#ifndef SORVO_SORVO_H
#define SORVO_SORVO_H

#include "sorvo/svocache.h"
#include "sorvo/svodefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Environment, problems, errors, messages ----------------------------------------------- */

SVOENV SVOLopenSORVO(int* status_p);
int SVOLcloseSORVO(SVOENV* env_p);
const char* SVOLversion(SVOENV env);

SVOPROB SVOLcreateprob(SVOENV env, int* status_p, const char* probname);
int SVOLfreeprob(SVOENV env, SVOPROB* lp_p);

/* Writes the text of a code into buffer (room SVO_MESSAGEBUFSIZE) and returns buffer; NULL for an
 * unknown code (buffer then holds a text saying so). env may be NULL. */
const char* SVOLgeterrorstring(SVOENV env, int errcode, char* buffer);
/* Writes the name of a solution status into buffer (room SVO_MESSAGEBUFSIZE); NULL for an
 * unknown status. */
const char* SVOgetstatstring(SVOENV env, int statind, char* buffer);

typedef void(SVOMSGFUNC)(void* handle, const char* message);
/* The four channels of an environment. Each starts connected to the library's own destination
 * (standard output for results and log, standard error for warnings and errors, used only while
 * SVO_PARAM_SCREEN is 1). Error messages carry no line end; the others end with a line end. */
int SVOLgetchannels(SVOENV env, SVOCHANNEL* results_p, SVOCHANNEL* warning_p, SVOCHANNEL* error_p, SVOCHANNEL* log_p);
/* Removes every destination of the channel, the library's own included. */
int SVOLdisconnectchannel(SVOENV env, SVOCHANNEL channel);
/* Reconnects the library's own destination. */
int SVOLconnectchannel(SVOENV env, SVOCHANNEL channel);
int SVOLaddfuncdest(SVOENV env, SVOCHANNEL channel, void* handle, SVOMSGFUNC* msgfunc);
int SVOLdelfuncdest(SVOENV env, SVOCHANNEL channel, void* handle, SVOMSGFUNC* msgfunc);

/* The terminate flag: while a flag is set, an optimisation stops at its next check once *flag is
 * nonzero (status SVO_STAT_ABORT_USER / SVO_MIP_ABORT_*). NULL removes the flag. The library
 * reads the flag atomically. */
int SVOLsetterminate(SVOENV env, volatile int* terminate_p);

/* Wall-clock seconds since the environment was opened; deterministic ticks of its optimisations;
 * processor cores of the machine. */
int SVOLgettime(SVOENV env, double* time_p);
int SVOLgetdettime(SVOENV env, double* ticks_p);
int SVOLgetnumcores(SVOENV env, int* cores_p);

/* ---- Parameters ---------------------------------------------------------------------------- */

int SVOLsetintparam(SVOENV env, int whichparam, int newvalue);
int SVOLsetlongparam(SVOENV env, int whichparam, SVOSIZE newvalue);
int SVOLsetdblparam(SVOENV env, int whichparam, double newvalue);
int SVOLsetstrparam(SVOENV env, int whichparam, const char* newvalue);
int SVOLgetintparam(SVOENV env, int whichparam, int* value_p);
int SVOLgetlongparam(SVOENV env, int whichparam, SVOSIZE* value_p);
int SVOLgetdblparam(SVOENV env, int whichparam, double* value_p);
/* value has room for SVO_STR_PARAM_MAX characters. */
int SVOLgetstrparam(SVOENV env, int whichparam, char* value);
/* Default, minimum and maximum; any pointer may be NULL. */
int SVOLinfointparam(SVOENV env, int whichparam, int* defvalue_p, int* minvalue_p, int* maxvalue_p);
int SVOLinfolongparam(SVOENV env, int whichparam, SVOSIZE* defvalue_p, SVOSIZE* minvalue_p, SVOSIZE* maxvalue_p);
int SVOLinfodblparam(SVOENV env, int whichparam, double* defvalue_p, double* minvalue_p, double* maxvalue_p);
int SVOLinfostrparam(SVOENV env, int whichparam, char* defvalue);
/* SVO_PARAMTYPE_*; an unknown number gives SVOERR_BAD_PARAM_NUM and type SVO_PARAMTYPE_NONE. */
int SVOLgetparamtype(SVOENV env, int whichparam, int* paramtype);
/* Number of a parameter from its name ("SVO_PARAM_TIMELIMIT"; case-insensitive) and back. */
int SVOLgetparamnum(SVOENV env, const char* name, int* whichparam_p);
int SVOLgetparamname(SVOENV env, int whichparam, char* name);
/* Every parameter back to its default. */
int SVOLsetdefaults(SVOENV env);

/* ---- Building and changing the problem ----------------------------------------------------- */

int SVOLcopylp(SVOENV env, SVOPROB lp, int numcols, int numrows, int objsense, const double* obj, const double* rhs,
               const char* sense, const SVOSIZE* matbeg, const int* matcnt, const int* matind, const double* matval,
               const double* lb, const double* ub, const double* rngval);
int SVOLnewcols(SVOENV env, SVOPROB lp, int ccnt, const double* obj, const double* lb, const double* ub,
                const char* xctype, const char* const* colname);
int SVOLnewrows(SVOENV env, SVOPROB lp, int rcnt, const double* rhs, const char* sense, const double* rngval,
                const char* const* rowname);
int SVOLaddcols(SVOENV env, SVOPROB lp, int ccnt, SVOSIZE nzcnt, const double* obj, const SVOSIZE* cmatbeg,
                const int* cmatind, const double* cmatval, const double* lb, const double* ub,
                const char* const* colname);
int SVOLaddrows(SVOENV env, SVOPROB lp, int ccnt, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                const SVOSIZE* rmatbeg, const int* rmatind, const double* rmatval, const char* const* colname,
                const char* const* rowname);

/* Coefficients. Row -1 addresses the objective; column -1 the right-hand side and column -2 the
 * range value of the row. A zero value removes the coefficient. */
int SVOLchgcoef(SVOENV env, SVOPROB lp, int i, int j, double newvalue);
int SVOLchgcoeflist(SVOENV env, SVOPROB lp, SVOSIZE numcoefs, const int* rowlist, const int* collist,
                    const double* vallist);
/* lu[k]: 'L' lower, 'U' upper, 'B' both bounds of column indices[k]. */
int SVOchgbds(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* lu, const double* bd);
int SVOchgobj(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values);
int SVOchgrhs(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values);
int SVOchgrngval(SVOENV env, SVOPROB lp, int cnt, const int* indices, const double* values);
int SVOLchgsense(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* sense);
int SVOchgsense(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* sense);
int SVOLchgobjsen(SVOENV env, SVOPROB lp, int maxormin);
int SVOLchgobjoffset(SVOENV env, SVOPROB lp, double offset);
int SVOLcopyobjname(SVOENV env, SVOPROB lp, const char* objname);
int SVOLchgprobname(SVOENV env, SVOPROB lp, const char* probname);
/* Continuous types 0, 5, 10 keep column types but solve without them. Types 3 and 8 (fixed
 * integer columns) are not supported. */
int SVOLchgprobtype(SVOENV env, SVOPROB lp, int type);
/* Column types 'C', 'I', 'B', 'S' (semi-continuous), 'N' (semi-integer). Copying types into a
 * continuous problem makes it mixed-integer. */
int SVOLcopyctype(SVOENV env, SVOPROB lp, const char* xctype);
int SVOLchgctype(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* xctype);

/* Names. SVOLchgname: key 'r' row, 'c' column, 'o' objective, 'p' problem; ij the index. */
int SVOLchgname(SVOENV env, SVOPROB lp, int key, int ij, const char* newname);
int SVOLchgrowname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname);
int SVOLchgcolname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname);

/* Deletions. The set forms take one flag per row/column (1 delete) and return in it the new index
 * of each survivor, -1 for the deleted ones. */
int SVOLdelrows(SVOENV env, SVOPROB lp, int begin, int end);
int SVOLdelcols(SVOENV env, SVOPROB lp, int begin, int end);
int SVOLdelsetrows(SVOENV env, SVOPROB lp, int* delstat);
int SVOLdelsetcols(SVOENV env, SVOPROB lp, int* delstat);

/* Quadratic objective: column j has qmatcnt[j] entries from qmatbeg[j]; Q must be symmetric. */
int SVOLcopyquad(SVOENV env, SVOPROB lp, const SVOSIZE* qmatbeg, const int* qmatcnt, const int* qmatind,
                 const double* qmatval);
/* Sets Q[i][j] and Q[j][i] to newvalue. */
int SVOchgqpcoef(SVOENV env, SVOPROB lp, int i, int j, double newvalue);

/* Special ordered sets (type '1' or '2'). */
int SVOLaddsos(SVOENV env, SVOPROB lp, int numsos, SVOSIZE numsosnz, const char* sostype, const SVOSIZE* sosbeg,
               const int* sosind, const double* soswt, const char* const* sosname);
int SVOLdelsos(SVOENV env, SVOPROB lp, int begin, int end);
int SVOEchgsosname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname);

/* Branching priorities and directions (-1 down, 0 automatic, 1 up); NULL arrays mean 0. */
int SVOLcopyorder(SVOENV env, SVOPROB lp, int cnt, const int* indices, const int* priority, const int* direction);
/* Columns that presolve must keep. */
int SVOLcopyprotected(SVOENV env, SVOPROB lp, int cnt, const int* indices);

/* Quadratic constraints: the entry points exist; adding one answers SVOERR_NOT_SUPPORTED in this
 * version. Lazy constraints and user cuts are rows over the problem's columns that take part only
 * in mixed-integer optimisations. */
int SVOLaddqconstr(SVOENV env, SVOPROB lp, int linnzcnt, int quadnzcnt, double rhs, int sense, const int* linind,
                   const double* linval, const int* quadrow, const int* quadcol, const double* quadval,
                   const char* name);
int SVOLdelqconstrs(SVOENV env, SVOPROB lp, int begin, int end);
int SVOEchgqcname(SVOENV env, SVOPROB lp, int cnt, const int* indices, const char* const* newname);
int SVOEaddabs(SVOENV env, SVOPROB lp, int resvar, int argvar, const char* name);
int SVOEaddindconstr(SVOENV env, SVOPROB lp, int indvar, int complemented, int nzcnt, double rhs, int sense,
                     const int* linind, const double* linval, int indtype, const char* name);
int SVOEaddmaxexpr(SVOENV env, SVOPROB lp, int resvar, double constant, int nexpr, int nnz, const int* exprbeg,
                   const int* exprind, const double* exprval, const char* name);
int SVOEaddminexpr(SVOENV env, SVOPROB lp, int resvar, double constant, int nexpr, int nnz, const int* exprbeg,
                   const int* exprind, const double* exprval, const char* name);
int SVOEaddpwl(SVOENV env, SVOPROB lp, int resvar, int nbreaks, const double* breakx, int nslopes, const double* slopes,
               double anchorx, double anchory, int argvar, const char* name);
/* kind 6 indicators, 7 minimum, 8 maximum, 9 absolute value and piecewise linear. */
int SVOEdelgconstrs(SVOENV env, SVOPROB lp, int kind, int begin, int end);
int SVOLaddlazyconstraints(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                           const SVOSIZE* rmatbeg, const int* rmatind, const double* rmatval,
                           const char* const* rowname);
int SVOLaddusercuts(SVOENV env, SVOPROB lp, int rcnt, SVOSIZE nzcnt, const double* rhs, const char* sense,
                    const SVOSIZE* rmatbeg, const int* rmatind, const double* rmatval, const char* const* rowname);
int SVOLfreelazyconstraints(SVOENV env, SVOPROB lp);
int SVOLfreeusercuts(SVOENV env, SVOPROB lp);
/* The rows of the lazy-constraint (user-cut) pool. *format_p tells the integer widths: 10 when the
 * row count, the row starts and the column indexes are 32-bit (rcnt_p then points to an int), 14
 * when the row starts are 64-bit (SVOSIZE); the rest are views of the right-hand sides, senses
 * ('L', 'G', 'E'), row starts (row count + 1 entries), column indexes and coefficients, valid until
 * the next call of the same getter on the problem. */
int SVOEgetlazyconstraints(SVOENV env, SVOPROB lp, int* format_p, void* rcnt_p, SVOSIZE* nzcnt_p, const double** rhs_p,
                           const char** sense_p, const void** beg_p, const void** ind_p, const double** val_p);
int SVOEgetusercuts(SVOENV env, SVOPROB lp, int* format_p, void* rcnt_p, SVOSIZE* nzcnt_p, const double** rhs_p,
                    const char** sense_p, const void** beg_p, const void** ind_p, const double** val_p);
/* The name of row `which` of the pool into buf (bufspace bytes with the final zero): 0, or
 * SVOERR_NEGATIVE_SURPLUS with *surplus_p the missing room (negative), SVOERR_NO_NAMES for an
 * unnamed row, SVOERR_INDEX_RANGE beyond the pool. */
int SVOEgetlazyconstraintname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which);
int SVOEgetusercutname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which);

/* ---- Reading the problem back -------------------------------------------------------------- */

int SVOLgetnumcols(SVOENV env, SVOPROB lp);
int SVOLgetnumrows(SVOENV env, SVOPROB lp);
int SVOgetnumcols(SVOENV env, SVOPROB lp);
int SVOgetnumrows(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetnumnz(SVOENV env, SVOPROB lp);
int SVOLgetnumint(SVOENV env, SVOPROB lp);
int SVOLgetnumbin(SVOENV env, SVOPROB lp);
int SVOLgetnumsemicont(SVOENV env, SVOPROB lp);
int SVOLgetnumsemiint(SVOENV env, SVOPROB lp);
int SVOLgetnumsos(SVOENV env, SVOPROB lp);
int SVOLgetnumqconstrs(SVOENV env, SVOPROB lp);
int SVOLgetnumindconstrs(SVOENV env, SVOPROB lp);
/* Indicator `which`: its column (*indvar_p), whether it is active at 0 (*complemented_p), the sense
 * and right-hand side of its row, *nzcnt_p its terms, and *type_p 1 (the row holds when the
 * indicator is active: the one kind of this library). The terms go to linind and linval when space
 * holds them; else SVOERR_NEGATIVE_SURPLUS with *surplus_p = space - terms (negative). */
int SVOEgetindicator(SVOENV env, SVOPROB lp, int* indvar_p, int* complemented_p, int* nzcnt_p, double* rhs_p,
                     char* sense_p, int* linind, double* linval, int space, int* surplus_p, int* type_p, int which);
/* The name of indicator `which` into buf: *surplus_p = bufspace - (length + 1), negative when it
 * does not fit (SVOERR_NEGATIVE_SURPLUS unless bufspace is 0, a query of the length); an unnamed
 * indicator gives 0 and a surplus of bufspace. */
int SVOgetindconstrname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which);
/* Number of columns with a quadratic objective coefficient. */
int SVOLgetnumquad(SVOENV env, SVOPROB lp);
int SVOLgetnumusercuts(SVOENV env, SVOPROB lp);
int SVOLgetnumlazyconstraints(SVOENV env, SVOPROB lp);
int SVOLgetprobtype(SVOENV env, SVOPROB lp);
/* SVO_MIN or SVO_MAX; 0 when not valid. */
int SVOLgetobjsen(SVOENV env, SVOPROB lp);
int SVOLgetobjoffset(SVOENV env, SVOPROB lp, double* offset_p);

int SVOLgetobj(SVOENV env, SVOPROB lp, double* obj, int begin, int end);
int SVOLgetlb(SVOENV env, SVOPROB lp, double* lb, int begin, int end);
int SVOLgetub(SVOENV env, SVOPROB lp, double* ub, int begin, int end);
int SVOLgetctype(SVOENV env, SVOPROB lp, char* xctype, int begin, int end);
int SVOLgetrhs(SVOENV env, SVOPROB lp, double* rhs, int begin, int end);
int SVOLgetsense(SVOENV env, SVOPROB lp, char* sense, int begin, int end);
int SVOLgetrngval(SVOENV env, SVOPROB lp, double* rngval, int begin, int end);
int SVOLgetcoef(SVOENV env, SVOPROB lp, int i, int j, double* coef_p);
int SVOLgetrows(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* rmatbeg, int* rmatind, double* rmatval,
                SVOSIZE rmatspace, SVOSIZE* surplus_p, int begin, int end);
int SVOLgetcols(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* cmatbeg, int* cmatind, double* cmatval,
                SVOSIZE cmatspace, SVOSIZE* surplus_p, int begin, int end);
int SVOLgetquad(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* qmatbeg, int* qmatind, double* qmatval,
                SVOSIZE qmatspace, SVOSIZE* surplus_p, int begin, int end);
int SVOLgetsos(SVOENV env, SVOPROB lp, SVOSIZE* numsosnz_p, char* sostype, SVOSIZE* sosbeg, int* sosind, double* soswt,
               SVOSIZE sosspace, SVOSIZE* surplus_p, int begin, int end);
int SVOLgetorder(SVOENV env, SVOPROB lp, int* cnt_p, int* indices, int* priority, int* direction, int ordspace,
                 int* surplus_p);
int SVOLgetqconstr(SVOENV env, SVOPROB lp, int* linnzcnt_p, int* quadnzcnt_p, double* rhs_p, char* sense_p, int* linind,
                   double* linval, int linspace, int* linsurplus_p, int* quadrow, int* quadcol, double* quadval,
                   int quadspace, int* quadsurplus_p, int which);

/* Names: name[k] points into namestore. Without names the answer is SVOERR_NO_NAMES. */
int SVOLgetcolname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end);
int SVOLgetrowname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end);
int SVOLgetsosname(SVOENV env, SVOPROB lp, char** name, char* namestore, int storespace, int* surplus_p, int begin,
                   int end);
int SVOLgetqconstrname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p, int which);
int SVOLgetprobname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p);
int SVOLgetobjname(SVOENV env, SVOPROB lp, char* buf, int bufspace, int* surplus_p);
int SVOLgetcolindex(SVOENV env, SVOPROB lp, const char* name, int* index_p);
int SVOLgetrowindex(SVOENV env, SVOPROB lp, const char* name, int* index_p);

/* ---- Optimising ---------------------------------------------------------------------------- */

/* Continuous optimisation (column types ignored) with the algorithm of SVO_PARAM_ROOTALG. */
int SVOLlpopt(SVOENV env, SVOPROB lp);
int SVOLprimopt(SVOENV env, SVOPROB lp);
int SVOLdualopt(SVOENV env, SVOPROB lp);
int SVOLbaropt(SVOENV env, SVOPROB lp);
/* method: SVO_ALG_*; -1 automatic. */
int SVOLhybbaropt(SVOENV env, SVOPROB lp, int method);
/* Convex quadratic objective; SVOERR_Q_NOT_CONVEX when Q is not positive semi-definite. */
int SVOLqpopt(SVOENV env, SVOPROB lp);
/* Branch and bound for the mixed-integer types; continuous types are solved as by SVOLlpopt /
 * SVOLqpopt. Honours the time, node, solution and gap limits and the terminate flag.
 * Semi-continuous and semi-integer columns need a finite upper bound (SVOERR_SEMICONT_NO_UB);
 * an integer column that can take values beyond 2^52 in magnitude (a finite bound of its own there,
 * or one that the rows imply over the other columns' bounds) answers SVOERR_INTEGER_RANGE;
 * a quadratic objective with integer columns answers SVOERR_NOT_SUPPORTED in this version.
 * Optimisations run on the calling thread whatever SVO_PARAM_THREADS holds. */
int SVOLmipopt(SVOENV env, SVOPROB lp);

/* Fills the solution pool with up to SVO_PARAM_POPULATELIM distinct solutions: the optimum
 * first, then further feasible solutions, each the best one left that differs from every other in
 * the value of some integer column; the pool stays sorted by objective. A stop asked for (a
 * callback's abort or failure, the terminate flag) or the time limit ends it at once, with the
 * solutions found so far and the aborted or time-limit status. */
int SVOLpopulate(SVOENV env, SVOPROB lp);

/* Basic presolve: bounds implied by the rows, and per row 1 when it is redundant. */
int SVOLbasicpresolve(SVOENV env, SVOPROB lp, double* redlb, double* redub, int* rstat);
int SVOLfreepresolve(SVOENV env, SVOPROB lp);

/* ---- Conflicts and relaxations -------------------------------------------------------------
 * Both work on the problem as an optimisation sees it, general constraints and special ordered
 * sets included. A group is a list of entities: contype[k] 1 lower bound and 2 upper bound of
 * column concind[k], 3 row, 5 special ordered set, 6 indicator, 7 minimum, 8 maximum, 9 absolute
 * value or piecewise-linear function (the index in that kind's list); group g holds entries
 * grpbeg[g] up to grpbeg[g + 1] (concnt for the last). Entities in no group stay throughout. */

/* Refines a conflict: groups with a negative preference are left out; the others leave one by
 * one, the lowest preference first, as long as the rest stays infeasible. The status becomes
 * SVO_STAT_CONFLICT_FEASIBLE when the problem with every group is feasible, else
 * SVO_STAT_CONFLICT_MINIMAL; the problem's solution is discarded. */
int SVOLrefineconflictext(SVOENV env, SVOPROB lp, int grpcnt, SVOSIZE concnt, const double* grppref,
                          const SVOSIZE* grpbeg, const int* concind, const char* contype);
/* Statuses of groups begin..end of the last refinement: SVO_CONFLICT_MEMBER or
 * SVO_CONFLICT_EXCLUDED. */
int SVOLgetconflictext(SVOENV env, SVOPROB lp, int* grpstat, int beg, int end);
/* Feasibility relaxation: the entities of a group with a positive preference may be violated at
 * the cost of the violation divided by the preference (rows and column bounds by their distance,
 * an indicator by its row's violation while it is active; special ordered sets and functions stay
 * exact). The solution becomes the least costly relaxed point (status SVO_STAT_OPTIMAL_RELAXED_SUM,
 * objective value the cost), or the status is infeasible when no relaxation exists. */
int SVOLfeasoptext(SVOENV env, SVOPROB lp, int grpcnt, SVOSIZE concnt, const double* grppref, const SVOSIZE* grpbeg,
                   const int* concind, const char* contype);
/* Feasibility relaxation by preference arrays (each may be NULL): rhs per row relaxes the side its
 * right-hand side names (both sides of an 'E' row; for an 'R' row the end rhs itself), rng per 'R'
 * row the other end, qrhs per quadratic constraint, lb and ub per column its bounds. Entities with
 * a preference of zero or less stay exact; results as for SVOLfeasoptext. */
int SVOEfeasopt(SVOENV env, SVOPROB lp, const double* rhs, const double* rng, const double* qrhs, const double* lb,
                const double* ub);

/* ---- Results ------------------------------------------------------------------------------- */

int SVOLgetstat(SVOENV env, SVOPROB lp);
int SVOLsolninfo(SVOENV env, SVOPROB lp, int* solnmethod_p, int* solntype_p, int* pfeasind_p, int* dfeasind_p);
int SVOLsolution(SVOENV env, SVOPROB lp, int* lpstat_p, double* objval_p, double* x, double* pi, double* slack,
                 double* dj);
int SVOLgetobjval(SVOENV env, SVOPROB lp, double* objval_p);
/* Best bound of a mixed-integer optimisation (the objective value for continuous ones). */
int SVOLgetbestobjval(SVOENV env, SVOPROB lp, double* objval_p);
/* Objective value of the incumbent, infinite in the optimisation direction when there is none. */
int SVOLgetcutoff(SVOENV env, SVOPROB lp, double* cutoff_p);
int SVOLgetmiprelgap(SVOENV env, SVOPROB lp, double* gap_p);
int SVOLgetx(SVOENV env, SVOPROB lp, double* x, int begin, int end);
int SVOLgetpi(SVOENV env, SVOPROB lp, double* pi, int begin, int end);
int SVOLgetslack(SVOENV env, SVOPROB lp, double* slack, int begin, int end);
int SVOLgetdj(SVOENV env, SVOPROB lp, double* dj, int begin, int end);
int SVOLgetax(SVOENV env, SVOPROB lp, double* ax, int begin, int end);
int SVOLgetqconstrslack(SVOENV env, SVOPROB lp, double* slack, int begin, int end);
int SVOLgetxqxax(SVOENV env, SVOPROB lp, double* xqxax, int begin, int end);
/* cstat / rstat may be NULL. Only after a continuous optimisation. */
int SVOLgetbase(SVOENV env, SVOPROB lp, int* cstat, int* rstat);
/* Whether a basis can be read (after a continuous optimisation that reached one). */
int SVOEcangetbase(SVOENV env, SVOPROB lp);
/* A starting basis (codes as SVOLgetbase gives them; both arrays needed) and a starting point
 * (each array may be NULL: that part is not given). Both are kept with the problem as hints for
 * the next optimisation and dropped when columns or rows are added or deleted; they change no
 * result. */
int SVOLcopybase(SVOENV env, SVOPROB lp, const int* cstat, const int* rstat);
int SVOLcopystart(SVOENV env, SVOPROB lp, const int* cstat, const int* rstat, const double* cprim, const double* rprim,
                  const double* cdual, const double* rdual);
/* Infeasibilities at x (NULL: the current solution): for a column the distance to its bounds
 * (negative below the lower bound), for a row the violation (negative: a x too small). */
int SVOLgetcolinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end);
int SVOLgetrowinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end);
int SVOLgetsosinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end);
int SVOLgetqconstrinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end);
int SVOLgetindconstrinfeas(SVOENV env, SVOPROB lp, const double* x, double* infeasout, int begin, int end);
/* Bound ranging of columns begin..end on the optimal basis of the last linear optimisation: for
 * each column the lowest and highest value of its lower bound, then of its upper bound, over which
 * that basis stays optimal (infinite ends as +-SVO_INFBOUND). Mixed-integer and quadratic problems:
 * SVOERR_NOT_FOR_PROBTYPE; no optimal basis: SVOERR_NO_SOLUTION. */
int SVOLboundsa(SVOENV env, SVOPROB lp, int begin, int end, double* lblower, double* lbupper, double* ublower,
                double* ubupper);
/* Dual Farkas certificate of an infeasible continuous linear problem: y per row the duals of the
 * least total violation of the rows (each may move both ways at cost 1) within the column bounds,
 * proof that least violation (positive). SVOERR_NOT_FOR_PROBTYPE for other problems,
 * SVOERR_NO_SOLUTION when the rows hold. */
int SVOLdualfarkas(SVOENV env, SVOPROB lp, double* y, double* proof_p);

SVOSIZE SVOLgetitcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetphase1cnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetbaritcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetsiftitcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetsiftphase1cnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetcrossdexchcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetcrossdpushcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetcrosspexchcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetcrossppushcnt(SVOENV env, SVOPROB lp);
int SVOLgetdsbcnt(SVOENV env, SVOPROB lp);
int SVOLgetpsbcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetmipitcnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetnodecnt(SVOENV env, SVOPROB lp);
SVOSIZE SVOLgetnodeleftcnt(SVOENV env, SVOPROB lp);
/* Node at which the incumbent was found; -1 without one. */
SVOSIZE SVOLgetnodeint(SVOENV env, SVOPROB lp);

/* MIP starts: named sets of (column, value) pairs with an effort level, numbered 0 upward in
 * the order of creation. They are kept with the problem (deleting a column drops its entries) and
 * are hints only: an optimisation does not depend on them. Names default to "m1", "m2", ...
 * begin[k] is the first entry of start k in ind/val; the last start ends at nzcnt. */
int SVOLgetnummipstarts(SVOENV env, SVOPROB lp);
int SVOLaddmipstarts(SVOENV env, SVOPROB lp, int mcnt, SVOSIZE nzcnt, const SVOSIZE* beg, const int* varindices,
                     const double* values, const int* effortlevel, char** mipstartname);
/* Replaces the entries of the starts at mipstartindices; effortlevel NULL keeps the levels. */
int SVOLchgmipstarts(SVOENV env, SVOPROB lp, int mcnt, const int* mipstartindices, SVOSIZE nzcnt, const SVOSIZE* beg,
                     const int* varindices, const double* values, const int* effortlevel);
/* Deletes starts begin..end; the later ones move down. */
int SVOLdelmipstarts(SVOENV env, SVOPROB lp, int begin, int end);
/* The entries of starts begin..end (beg, varindices, values, effortlevel may be NULL only when
 * startspace is 0, which only reports the space needed through the surplus). */
int SVOLgetmipstarts(SVOENV env, SVOPROB lp, SVOSIZE* nzcnt_p, SVOSIZE* beg, int* varindices, double* values,
                     int* effortlevel, SVOSIZE startspace, SVOSIZE* surplus_p, int begin, int end);
int SVOLgetmipstartindex(SVOENV env, SVOPROB lp, const char* lname_str, int* index_p);
/* Names of starts begin..end, as SVOLgetrowname. */
int SVOLgetmipstartname(SVOENV env, SVOPROB lp, char** name, char* store, int storesz, int* surplus_p, int begin,
                        int end);

/* Solution pool: the improving solutions of the last mixed-integer optimisation, best first. */
int SVOLgetsolnpoolnumsolns(SVOENV env, SVOPROB lp);
int SVOLgetsolnpoolnumreplaced(SVOENV env, SVOPROB lp);
int SVOLgetsolnpoolobjval(SVOENV env, SVOPROB lp, int soln, double* objval_p);
int SVOLgetsolnpoolmeanobjval(SVOENV env, SVOPROB lp, double* meanobjval_p);
int SVOLgetsolnpoolx(SVOENV env, SVOPROB lp, int soln, double* x, int begin, int end);
int SVOLgetsolnpoolslack(SVOENV env, SVOPROB lp, int soln, double* slack, int begin, int end);
int SVOLgetsolnpoolqconstrslack(SVOENV env, SVOPROB lp, int soln, double* qcslack, int begin, int end);
/* Pool solutions [begin, end] deleted; filters that later solves' pool solutions must pass; the
 * largest bound and row violations of a solution (-1 the current one) on the results channel. */
int SVOLdelsolnpoolsolns(SVOENV env, SVOPROB lp, int begin, int end);
int SVOLgetsolnpoolnumfilters(SVOENV env, SVOPROB lp);
int SVOLaddsolnpooldivfilter(SVOENV env, SVOPROB lp, double lower, double upper, int nzcnt, const int* ind,
                             const double* weight, const double* refval, const char* name);
int SVOLaddsolnpoolrngfilter(SVOENV env, SVOPROB lp, double lb, double ub, int nzcnt, const int* ind, const double* val,
                             const char* name);
int SVOEshowquality(SVOENV env, SVOPROB lp, int soln);

/* ---- Problem files ------------------------------------------------------------------------- */

/* filetype "MPS" (free MPS) or "LP"; NULL takes it from the file name's extension (.mps, .lp,
 * optionally followed by .gz when reading). Reading replaces the problem's whole content; a file
 * that cannot be read leaves the problem unchanged. LP files write a range as two rows ("name"
 * for the upper bound, "name_low" for the lower one) and reading merges such pairs back; LP files
 * with a quadratic objective are written but cannot be read in this version. */
int SVOLwriteprob(SVOENV env, SVOPROB lp, const char* filename, const char* filetype);
int SVOLreadcopyprob(SVOENV env, SVOPROB lp, const char* filename, const char* filetype);
/* The basis (MPS basis format; the last solve's, else the starting one), MIP starts [begin, end]
 * and branching orders (MPS order format), by the column and row names of the problem files. */
int SVOLmbasewrite(SVOENV env, SVOPROB lp, const char* filename);
int SVOLreadcopybase(SVOENV env, SVOPROB lp, const char* filename);
int SVOLwritemipstarts(SVOENV env, SVOPROB lp, const char* filename, int begin, int end);
int SVOLreadcopymipstarts(SVOENV env, SVOPROB lp, const char* filename);
int SVOLreadcopyorder(SVOENV env, SVOPROB lp, const char* filename);

/* ---- Callbacks ----------------------------------------------------------------------------
 * Registration accepts a NULL function (no callback). Branch and bound calls back through the
 * MIP and informational functions after each node (SVO_CALLBACK_MIP; a nonzero answer aborts the
 * optimisation, which ends with SVO_MIP_ABORT_FEAS or SVO_MIP_ABORT_INFEAS), the lazy-constraint
 * function at every integral candidate (SVO_CALLBACK_MIP_CUT_FEAS; rows it adds with
 * SVOLcutcallbackadd must hold for the candidate to be accepted; the answer of a search is
 * checked against the lazy constraints once more, and the search repeated with the rows it
 * violates, so a model whose every row is lazy solves), the user-cut function at node
 * relaxations (SVO_CALLBACK_MIP_CUT_LOOP). LP, network and tuning functions: registering a
 * non-NULL one answers SVOERR_CALLBACK_NOT_SUPPORTED and nothing is registered.
 *
 * Control callbacks (branch, branch without solution, node, heuristic, incumbent, solve): while
 * one of them is registered, branch and bound keeps its own tree of nodes over the problem's
 * columns, without preprocessing, taking the open node of least bound and branching by
 * pseudo-costs (the fractional integer column of the best product of the objective gains its two
 * sides are estimated to bring; the most fractional one until a branch has been measured; special
 * ordered sets answer SVOERR_NOT_SUPPORTED then). At each node, in this order:
 *   - solve (SVO_CALLBACK_MIP_SOLVE) before the relaxation is solved: the callback may solve the
 *     node problem (SVOLgetcallbacknodelp) itself and answer SVO_CALLBACK_SET; when that problem
 *     then holds an optimal, infeasible or unbounded result over the node's columns (rows and
 *     bounds the callback changed in it included), the result stands for the node's relaxation, otherwise (and with
 * SVO_CALLBACK_DEFAULT) the library solves it; SVO_CALLBACK_FAIL aborts;
 *   - branch without solution (SVO_CALLBACK_MIP_BRANCH_NOSOLN, no proposed branches) when the
 *     relaxation is infeasible; SVO_CALLBACK_SET with children keeps them, else the node goes;
 *   - at an integral relaxation that the lazy constraints accept: incumbent
 *     (SVO_CALLBACK_MIP_INCUMBENT); setting *isfeas_p to 0 rejects the candidate, and the branch
 *     function is then called with the library's proposal for it: two nodes that split the domain
 *     of the first unfixed integer column at the candidate's value (none when every integer
 *     column is fixed: the node then goes), so that rejected points cost no other solution;
 *   - at a fractional relaxation: heuristic (SVO_CALLBACK_MIP_HEURISTIC; x holds the relaxation;
 *     SVO_CALLBACK_SET offers x, with *objval_p, as a solution, checked against bounds, rows,
 *     integrality and lazy constraints when *checkfeas_p is nonzero, then given to the incumbent
 *     function with SVO_CALLBACK_MIP_INCUMBENT_HEURSOLN), then branch (SVO_CALLBACK_MIP_BRANCH) with
 *     the library's proposal: type '0', two nodes on one column, 'U' floor then 'L' ceiling;
 *   - branch: SVO_CALLBACK_DEFAULT makes the proposed children; SVO_CALLBACK_SET keeps the
 *     children made with SVOLbranchcallbackbranchconstraints during the call (none: the node is
 *     pruned); SVO_CALLBACK_FAIL aborts.
 * Before each node is taken from the open nodes: node (SVO_CALLBACK_MIP_NODE) with the library's
 * choice (least bound) in *nodeindex_p; SVO_CALLBACK_SET takes the open node *nodeindex_p instead.
 * A nonzero answer of any callback aborts the optimisation. The delete-node function is called,
 * once, for every node that carries user data when the library discards it (after it was
 * processed, when it is pruned, or when the search ends with it open). */

typedef int(SVOCALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle);
typedef int(SVOBRANCHCALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle, int type, int sos,
                                   int nodecnt, int bdcnt, const int* nodebeg, const int* indices, const char* lu,
                                   const double* bd, const double* nodeest, int* useraction_p);
typedef int(SVONODECALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle, SVOSIZE* nodeindex_p,
                                 int* useraction_p);
typedef int(SVOHEURISTICCALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle, double* objval_p,
                                      double* x, int* checkfeas_p, int* useraction_p);
typedef int(SVOINCUMBENTCALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle, double objval, double* x,
                                      int* isfeas_p, int* useraction_p);
typedef int(SVOCONTROLCALLBACKFUNC)(SVOENV env, void* cbdata, int wherefrom, void* cbhandle, int* useraction_p);
typedef void(SVODELETENODECALLBACKFUNC)(SVOENV env, int wherefrom, void* cbhandle, int seqnum, void* nodedata);

int SVOLsetlpcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetnetcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* cbhandle);
int SVOLsettuningcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetmipcallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetinfocallbackfunc(SVOENV env, SVOCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetbranchcallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetbranchnosolncallbackfunc(SVOENV env, SVOBRANCHCALLBACKFUNC* callback, void* cbhandle);
int SVOSsetnodecallbackfunc(SVOENV env, SVONODECALLBACKFUNC* callback, void* cbhandle);
int SVOLsetheuristiccallbackfunc(SVOENV env, SVOHEURISTICCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetincumbentcallbackfunc(SVOENV env, SVOINCUMBENTCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetsolvecallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetusercutcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* cbhandle);
int SVOLsetlazyconstraintcallbackfunc(SVOENV env, SVOCONTROLCALLBACKFUNC* callback, void* cbhandle);
int SVOSsetdeletenodecallbackfunc(SVOENV env, SVODELETENODECALLBACKFUNC* callback, void* cbhandle);
/* Inside a callback only; outside one they answer SVOERR_BAD_ARGUMENT. */
int SVOLgetcallbackinfo(SVOENV env, void* cbdata, int wherefrom, int whichinfo, void* result_p);
/* In the calls made at a node of the library's own tree (solve, branch, heuristic, incumbent,
 * user-cut and lazy-constraint): the node's relaxation as a continuous problem of the
 * environment, in the problem's sense: the problem's columns first (with their names), then those
 * branch and bound adds, the node's bounds, the rows and the cuts so far. It is made anew for
 * every call that asks for it (changes to it stay in that call) and the library frees it at the
 * next such call or when the optimisation ends. Other callback calls get NULL. */
int SVOLgetcallbacknodelp(SVOENV env, void* cbdata, int wherefrom, SVOPROB* nodelp_p);
/* Inside a lazy-constraint or user-cut callback: adds a row (sense 'L', 'G' or 'E') over the
 * problem's columns to the current node. */
int SVOLcutcallbackadd(SVOENV env, void* cbdata, int wherefrom, int nzcnt, double rhs, int sense, const int* cutind,
                       const double* cutval, int purgeable);
/* The candidate's (or the node relaxation's) values of columns begin..end and its objective. */
int SVOLgetcallbacknodex(SVOENV env, void* cbdata, int wherefrom, double* x, int begin, int end);
int SVOLgetcallbacknodeobjval(SVOENV env, void* cbdata, int wherefrom, double* objval_p);
/* Node information (SVO_NODEINFO_*) of node `nodeindex`: in a node callback the open node of that
 * index (0 to SVO_CBINFO_NODE_COUNT_LONG - 1), in the other control callbacks node 0, the current
 * node. SVOERR_BAD_ARGUMENT outside control callbacks, SVOERR_INDEX_RANGE for another node. */
int SVOSgetcallbacknodeinfo(SVOENV env, void* cbdata, int wherefrom, SVOSIZE nodeindex, int whichinfo, void* result_p);
/* Inside a branch callback: one child of the current node, defined by rcnt rows over the problem's
 * columns (rhs, sense 'L', 'G' or 'E', rows starting at rmatbeg) added to the node's own; nodeest
 * is its estimate and userhandle its user data. Its sequence number goes to *seqnum_p (may be
 * NULL). The children are made when the callback answers with SVO_CALLBACK_SET. */
int SVOLbranchcallbackbranchconstraints(SVOENV env, void* cbdata, int wherefrom, int rcnt, int nzcnt, const double* rhs,
                                        const char* sense, const int* rmatbeg, const int* rmatind,
                                        const double* rmatval, double nodeest, void* userhandle, SVOSIZE* seqnum_p);
/* Thread number of a callback call (0 outside callbacks). */
int SVOEgetThreadNumber(SVOENV env, void* cbdata, int wherefrom, void* cbhandle);
/* Most threads an optimisation of this environment may call back from. */
int SVOEgetmaxthreads(SVOENV env);
/* Whether a distributed-optimisation configuration is loaded. */
int SVOEhasvmconfig(SVOENV env, int* hasvmconfig_p);
/* A configuration is loaded from a file (SVOERR_FILE_OPEN when it cannot be read) or from its
 * text, replacing the one before, and deleted. The distributed optimiser needs one
 * (SVOERR_NOT_SUPPORTED without); this version runs it as SVOLmipopt on the calling machine. */
int SVOreadcopyvmconfig(SVOENV env, const char* filename);
int SVOcopyvmconfig(SVOENV env, const char* config);
int SVOdelvmconfig(SVOENV env);
int SVOdistmipopt(SVOENV env, SVOPROB lp);

/* ---- Names without the 64-bit marker (same behaviour as the SVOL forms) ----------------------*/

int SVOsetintparam(SVOENV env, int whichparam, int newvalue);
int SVOsetdblparam(SVOENV env, int whichparam, double newvalue);
int SVOsetstrparam(SVOENV env, int whichparam, const char* newvalue);
int SVOgetintparam(SVOENV env, int whichparam, int* value_p);
int SVOgetdblparam(SVOENV env, int whichparam, double* value_p);
int SVOgetstrparam(SVOENV env, int whichparam, char* value);
int SVOgetparamtype(SVOENV env, int whichparam, int* paramtype);
int SVOgetparamnum(SVOENV env, const char* name, int* whichparam_p);
int SVOgetparamname(SVOENV env, int whichparam, char* name);
int SVOgetbase(SVOENV env, SVOPROB lp, int* cstat, int* rstat);

#ifdef __cplusplus
}
#endif

#endif /* SORVO_SORVO_H */
