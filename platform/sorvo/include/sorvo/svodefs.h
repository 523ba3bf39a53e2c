/* Types and constants of the Sorvo LP/MIP library: handles, sizes, result codes, solution
 * statuses, problem types and parameter numbers. */
#ifndef SORVO_SVODEFS_H
#define SORVO_SVODEFS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. An environment holds parameters, message channels and the terminate flag; a
 * problem belongs to the environment it was created on. */
typedef struct SvoEnvironment* SVOENV;
typedef struct SvoProblem* SVOPROB;
typedef struct SvoChannel* SVOCHANNEL;

/* 64-bit sizes: non-zero counts and row/column begin arrays of the SVOL functions. */
typedef long long SVOSIZE;

/* Bounds and right-hand sides at or beyond +-SVO_INFBOUND are infinite. */
#define SVO_INFBOUND 1.0e20

/* Room a caller gives to SVOLgeterrorstring and SVOgetstatstring. */
#define SVO_MESSAGEBUFSIZE 1024
/* Room for a string parameter value or a parameter name, terminating zero included. */
#define SVO_STR_PARAM_MAX 512

/* ---- Result codes ----------------------------------------------------------------------------
 * 0 is success. SVOERR_NEGATIVE_SURPLUS only reports that the caller's arrays are too small; the
 * surplus argument then holds minus the missing room. */
#define SVOERR_NO_MEMORY 1001
#define SVOERR_NO_ENVIRONMENT 1002
#define SVOERR_BAD_ARGUMENT 1003
#define SVOERR_NULL_POINTER 1004
#define SVOERR_CALLBACK 1006
#define SVOERR_NO_PROBLEM 1009
#define SVOERR_BAD_PARAM_NUM 1013
#define SVOERR_PARAM_TOO_SMALL 1014
#define SVOERR_PARAM_TOO_BIG 1015
#define SVOERR_NOT_SUPPORTED 1017
#define SVOERR_NOT_FOR_PROBTYPE 1018
#define SVOERR_STR_PARAM_TOO_LONG 1026
#define SVOERR_NOT_FOR_QCP 1031
#define SVOERR_TERMINATED 1040
#define SVOERR_BAD_PARAM_TYPE 1045
#define SVOERR_INDEX_RANGE 1200
#define SVOERR_COL_INDEX_RANGE 1201
#define SVOERR_ROW_INDEX_RANGE 1203
#define SVOERR_NEGATIVE_SURPLUS 1207
#define SVOERR_NO_SOLUTION 1217
#define SVOERR_NO_NAMES 1219
#define SVOERR_BAD_SENSE 1221
#define SVOERR_BAD_CTYPE 1222
#define SVOERR_NAN 1225
#define SVOERR_BAD_LUB 1226
#define SVOERR_NAME_NOT_FOUND 1227
#define SVOERR_TOO_MANY_NONZEROS 1228
#define SVOERR_BAD_SOS_TYPE 1230
#define SVOERR_SEMICONT_NO_UB 1262
#define SVOERR_GC_INFINITE_BOUND 1263
#define SVOERR_INTEGER_RANGE 1264
#define SVOERR_NOT_MIP 1232
#define SVOERR_FILE_OPEN 1422
#define SVOERR_FILE_READ 1423
#define SVOERR_BAD_FILE_TYPE 1424
#define SVOERR_FILE_WRITE 1425
#define SVOERR_DISTRIBUTED 1811
#define SVOERR_SOLVER_FAILED 1850
#define SVOERR_CALLBACK_NOT_SUPPORTED 1860
#define SVOERR_Q_NOT_SYMMETRIC 5012
#define SVOERR_Q_NOT_CONVEX 5002

/* ---- Solution statuses (SVOLgetstat) --------------------------------------------------------
 * Continuous optimisers answer 1..13; the mixed-integer optimiser answers 101..119. A model that
 * is proven infeasible is always reported infeasible, never "infeasible or unbounded". */
#define SVO_STAT_UNKNOWN 0
#define SVO_STAT_OPTIMAL 1
#define SVO_STAT_UNBOUNDED 2
#define SVO_STAT_INFEASIBLE 3
#define SVO_STAT_INForUNBD 4
#define SVO_STAT_OPTIMAL_INFEAS 5
#define SVO_STAT_OPTIMAL_RELAXED_SUM 15
#define SVO_STAT_CONFLICT_FEASIBLE 30
#define SVO_STAT_CONFLICT_MINIMAL 31
#define SVO_STAT_ABORT_IT_LIM 10
#define SVO_STAT_ABORT_TIME_LIM 11
#define SVO_STAT_ABORT_USER 13
/* Conflict statuses of the groups of a refinement (SVOLgetconflictext). */
#define SVO_CONFLICT_EXCLUDED (-1)
#define SVO_CONFLICT_POSSIBLE_MEMBER 0
#define SVO_CONFLICT_MEMBER 3
#define SVO_MIP_OPTIMAL 101
#define SVO_MIP_OPTIMAL_TOL 102
#define SVO_MIP_INFEASIBLE 103
#define SVO_MIP_SOL_LIM 104
#define SVO_MIP_NODE_LIM_FEAS 105
#define SVO_MIP_NODE_LIM_INFEAS 106
#define SVO_MIP_TIME_LIM_FEAS 107
#define SVO_MIP_TIME_LIM_INFEAS 108
#define SVO_MIP_FAIL_FEAS 109
#define SVO_MIP_FAIL_INFEAS 110
#define SVO_MIP_ABORT_FEAS 113
#define SVO_MIP_ABORT_INFEAS 114
#define SVO_MIP_UNBOUNDED 118
#define SVO_MIP_INForUNBD 119

/* ---- Problem types -------------------------------------------------------------------------- */
#define SVO_PROB_LP 0
#define SVO_PROB_MILP 1
#define SVO_PROB_FIXEDMILP 3
#define SVO_PROB_QP 5
#define SVO_PROB_MIQP 7
#define SVO_PROB_FIXEDMIQP 8
#define SVO_PROB_QCP 10
#define SVO_PROB_MIQCP 11

/* Objective senses. */
#define SVO_MIN 1
#define SVO_MAX (-1)

/* Solution methods and types (SVOLsolninfo). */
#define SVO_ALG_NONE (-1)
#define SVO_ALG_AUTOMATIC 0
#define SVO_ALG_PRIMAL 1
#define SVO_ALG_DUAL 2
#define SVO_ALG_NETWORK 3
#define SVO_ALG_BARRIER 4
#define SVO_ALG_SIFTING 5
#define SVO_ALG_CONCURRENT 6
#define SVO_ALG_MIP 11
#define SVO_NO_SOLN 0
#define SVO_BASIC_SOLN 1
#define SVO_NONBASIC_SOLN 2
#define SVO_PRIMAL_SOLN 3

/* Basis statuses (SVOLgetbase). */
#define SVO_AT_LOWER 0
#define SVO_BASIC 1
#define SVO_AT_UPPER 2
#define SVO_FREE_SUPER 3

/* ---- Parameters ----------------------------------------------------------------------------
 * Parameter types answered by SVOLgetparamtype. */
#define SVO_PARAMTYPE_NONE 0
#define SVO_PARAMTYPE_INT 1
#define SVO_PARAMTYPE_DOUBLE 2
#define SVO_PARAMTYPE_STRING 3
#define SVO_PARAMTYPE_LONG 4

/* Parameter numbers. Each has the name "SVO_PARAM_" followed by the part after SVO_PARAM_ here
 * (SVOLgetparamname, SVOLgetparamnum). */
#define SVO_PARAM_ADVANCE 1001          /* int: use an advanced start (0 no, 1 yes, 2 crushed) */
#define SVO_PARAM_ITLIMIT 1020          /* long: simplex iteration limit */
#define SVO_PARAM_SCREEN 1035           /* int: echo results and log channels on standard output */
#define SVO_PARAM_LOGLEVEL 1036         /* int: optimiser log detail on the log channel (0 none) */
#define SVO_PARAM_TIMELIMIT 1039        /* double: time limit in seconds (wall clock) */
#define SVO_PARAM_FEASIBILITYTOL 1016   /* double: primal feasibility tolerance */
#define SVO_PARAM_OPTIMALITYTOL 1014    /* double: dual feasibility (optimality) tolerance */
#define SVO_PARAM_PRESOLVE 1030         /* int: presolve before optimising (0 off, 1 on) */
#define SVO_PARAM_DATACHECK 1056        /* int: refuse NaN problem data (0 off, 1 on) */
#define SVO_PARAM_CBORIGINAL 1057       /* int: callbacks see the original problem */
#define SVO_PARAM_SEARCHMODE 1058       /* int: branch-and-bound search mode (0 traditional) */
#define SVO_PARAM_ROOTALG 1062          /* int: continuous optimiser (SVO_ALG_*; others: automatic) */
#define SVO_PARAM_QPALG 1063            /* int: quadratic optimiser (SVO_ALG_*; others: automatic) */
#define SVO_PARAM_THREADS 1067          /* int: threads (0 automatic) */
#define SVO_PARAM_SIFTALG 1077          /* int: optimiser of sifting sub-problems */
#define SVO_PARAM_RANDOMSEED 1123       /* int: seed of the optimisers' random choices */
#define SVO_PARAM_OPTIMALITYTARGET 1148 /* int: 0 auto, 1 convex, 2 first order, 3 global */
#define SVO_PARAM_WORKDIR 1064          /* string: directory for temporary files */
#define SVO_PARAM_MIPABSGAP 2008        /* double: absolute MIP gap */
#define SVO_PARAM_MIPGAP 2009           /* double: relative MIP gap */
#define SVO_PARAM_INTTOL 2010           /* double: integrality tolerance */
#define SVO_PARAM_SOLLIMIT 2015         /* long: limit on improving MIP solutions */
#define SVO_PARAM_NODELIMIT 2017        /* long: branch-and-bound node limit */
#define SVO_PARAM_STARTALG 2025         /* int: optimiser of the MIP root relaxation */
#define SVO_PARAM_NODEALG 2026          /* int: optimiser of the MIP node relaxations */
#define SVO_PARAM_CUTS 2040             /* int: MIP cutting planes (-1 off, 0 automatic, 1 on) */
#define SVO_PARAM_HEURISTICS 2041       /* int: MIP heuristics (-1 off, 0 automatic, 1 on) */
#define SVO_PARAM_CBCOMPAT 2055         /* int: callback compatibility mode */
#define SVO_PARAM_CBNODESEL 2070        /* int: node selection handed to callbacks */
#define SVO_PARAM_POPULATELIM 2108      /* long: most solutions one populate call looks for */
#define SVO_PARAM_CROSSOVER 3018        /* int: barrier crossover (-1 none, 0 auto, 1 primal, 2 dual) */
/* The algorithm parameters (ROOTALG, QPALG, STARTALG, NODEALG, CROSSOVER) accept -1 to 9; values
 * without a meaning above select the automatic choice. */

/* Callback call-site codes and information items used by this library. */
#define SVO_CALLBACK_MIP 101                    /* informational and MIP callbacks, after each node */
#define SVO_CALLBACK_MIP_PROBE 107              /* the same, after a round of probing */
#define SVO_CALLBACK_MIP_FRACCUT 108            /* the same, after a round of fractional (Gomory) cuts */
#define SVO_CALLBACK_MIP_DISJCUT 109            /* the same, after a round of disjunctive cuts */
#define SVO_CALLBACK_MIP_FLOWMIR 110            /* the same, after a round of flow cover or MIR cuts */
#define SVO_CALLBACK_PRIMAL 1                   /* LP callback: an iteration of the primal simplex */
#define SVO_CALLBACK_DUAL 2                     /* LP callback: an iteration of the dual simplex */
#define SVO_CALLBACK_PRESOLVE 7                 /* LP callback: presolve starts */
#define SVO_CALLBACK_MIP_CUT_LOOP 114           /* user-cut callback, at a node's relaxation */
#define SVO_CALLBACK_MIP_CUT_FEAS 115           /* lazy-constraint callback, at an integral candidate */
#define SVO_CALLBACK_MIP_BRANCH 105             /* branch callback, at a node to be branched */
#define SVO_CALLBACK_MIP_NODE 106               /* node callback, before the next node is chosen */
#define SVO_CALLBACK_MIP_HEURISTIC 111          /* heuristic callback, at a fractional relaxation */
#define SVO_CALLBACK_MIP_SOLVE 112              /* solve callback, before a node's relaxation is solved */
#define SVO_CALLBACK_MIP_BRANCH_NOSOLN 113      /* branch callback, at a node whose relaxation is infeasible */
#define SVO_CALLBACK_MIP_INCUMBENT 116          /* incumbent callback, integral relaxation of a node */
#define SVO_CALLBACK_MIP_INCUMBENT_HEURSOLN 117 /* incumbent callback, solution of a heuristic callback */
#define SVO_CALLBACK_MIP_DELETENODE 118         /* delete-node callback */
/* Action words of the control callbacks. */
#define SVO_CALLBACK_DEFAULT 0 /* the library's own handling */
#define SVO_CALLBACK_FAIL 1    /* the optimisation ends (aborted) */
#define SVO_CALLBACK_SET 2     /* the callback's choice: its branches, its node, its solution */
/* Node information items (SVOSgetcallbacknodeinfo). */
#define SVO_NODEINFO_USERHANDLE 210 /* void*: the user data given when the node was made */
#define SVO_NODEINFO_SEQNUM 211     /* SVOSIZE: the node's sequence number */
#define SVO_NODEINFO_DEPTH 220      /* SVOSIZE: the node's depth, 0 at the root */
#define SVO_CBINFO_BEST_INTEGER 1   /* double: objective of the incumbent (+-1e75 without one) */
#define SVO_CBINFO_BEST_REMAINING 2 /* double: best bound */
#define SVO_CBINFO_NODE_COUNT 3     /* SVOSIZE: nodes processed */
#define SVO_CBINFO_NODES_LEFT 4     /* SVOSIZE: open nodes */
#define SVO_CBINFO_MIP_ITERATIONS 5 /* SVOSIZE: simplex iterations */
#define SVO_CBINFO_MIP_FEAS 6       /* int: 1 when an incumbent exists */
#define SVO_CBINFO_MIP_REL_GAP 7    /* double: relative gap (1e75 without an incumbent) */
#define SVO_CBINFO_THREAD_NUM 123   /* int: the calling thread */
/* Items of LP callback calls (the simplex run so far; the problem's sense, offset included). */
#define SVO_CBINFO_ITCOUNT 20          /* int: simplex iterations */
#define SVO_CBINFO_ITCOUNT_LONG 21     /* SVOSIZE: simplex iterations */
#define SVO_CBINFO_PRIMAL_OBJ 22       /* double: objective of the current point */
#define SVO_CBINFO_PRIMAL_INFMEAS 23   /* double: sum of the primal infeasibilities */
#define SVO_CBINFO_DUAL_INFMEAS 24     /* double: sum of the dual infeasibilities */
#define SVO_CBINFO_PRIMAL_FEAS 25      /* int: 1 when the current point is primal feasible */
#define SVO_CBINFO_DUAL_FEAS 26        /* int: 1 when the current point is dual feasible */
#define SVO_CBINFO_NODE_COUNT_LONG 141 /* SVOSIZE: open nodes */

#ifdef __cplusplus
}
#endif

#endif /* SORVO_SVODEFS_H */
