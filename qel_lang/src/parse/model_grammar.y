/* The QEL model grammar. Each action builds its syntax-tree nodes through the node factory and
   stamps them with the span of the production through the driver. */

%require "3.8"
%define api.pure full
%define api.prefix {kivqel_yy}
%define api.location.type {KivQelTokenLocation}
%define parse.error verbose
%define lr.type ielr
%locations
%expect 3
%parse-param {KivQelParser* driver}
%lex-param {KivQelParser* driver}

%code requires {
#include "kiv/types.h"
#include "kivqel/private/token_location.h"
class KivQelNode;
class KivQelParser;
}

%code {
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/parser.h"
#include "kivqel/private/predefined_types.h"

namespace {

int kivqel_yylex(KIVQEL_YYSTYPE* value, KivQelTokenLocation* location, KivQelParser* driver) {
  return driver->nextToken(value, location);
}

void kivqel_yyerror(KivQelTokenLocation*, KivQelParser* driver, const char* message) {
  driver->reportSyntaxError(message);
}

using Node = KivQelNode;
using List = KivQelDynamicCompositeNode;

KivQelAstBuilder& builder(KivQelParser* driver) { return driver->getBuilder(); }

// A new list holding the node (a null node makes a null slot only when keepNull is set).
List* newList(KivQelParser* driver, Node* first, bool keepNull) {
  List* list = builder(driver).make<List>();
  if (first != nullptr || keepNull) list->add(first);
  return list;
}

List* appendTo(Node* list, Node* item, bool keepNull) {
  auto* l = static_cast<List*>(list);
  if (item != nullptr || keepNull) l->add(item);
  return l;
}

Node* binary(KivQelParser* driver, const KivQelOperator* op, Node* left, Node* right) {
  return builder(driver).makeExpression<KivQelBinaryExpression>({left, right}, op);
}

Node* comparison(KivQelParser* driver, const KivQelOperator* op, Node* left, Node* right) {
  return builder(driver).rewriteRangeConstraint(binary(driver, op, left, right));
}

Node* aggregate(KivQelParser* driver, const KivQelOperator* op, Node* qualifiers, Node* body) {
  return builder(driver).makeExpression<KivQelAggregateExpression>({qualifiers, body}, op);
}

Node* literal(KivQelParser* driver, const KivQelType* type, const char* text) {
  return builder(driver).makeExpression<KivQelLiteralExpression>({}, type, text);
}

Node* typeNode(KivQelParser* driver, const KivQelType* type) { return builder(driver).make<KivQelTypeNode>(type); }

Node* unwrap(KivQelParser* driver, Node* constraint) { return builder(driver).unwrapConstraintNode(constraint); }

// A labelled constraint: the label goes on the inner expression unless it carries one already.
Node* labelled(KivQelParser* driver, Node* inner, Node* slot1, const char* name, Node* labelNode) {
  Node* e = unwrap(driver, inner);
  Node* c = builder(driver).makeNode<KivQelConstraintNode>({e, slot1});
  if (!static_cast<KivQelExpressionNode*>(e)->setLabel(name, labelNode)) delete labelNode;
  return c;
}

}  // namespace

// The grown stacks and the error messages belong to the parser driver, which frees them when the
// parse ends, by an exception too.
#define YYMALLOC(size) driver->getStacks().allocate(size)
#define YYFREE(block) driver->getStacks().release(block)

#define STAMP(node, span) driver->setNodeLocation((node), &(span))
#define B builder(driver)
}

%union {
  KivQelNode* node;
  const char* text;
  KivInt number;
}

%destructor { delete $$; } <node>

%token KIVQEL_END 0 "$end"
%token <text> IDENTIFIER "(identifier)" INT_LIT "(integer-literal)" FLOAT_LIT "(float-literal)"
%token <text> BOOL_LIT "(boolean-literal)" STRING_LIT "(string-literal)"
%token <text> SORVO "SORVO" CP "CP" IN "in" NOT_IN "not in" DOTDOT ".." ELLIPSIS "..."
%token <text> INCLUDE "include" TEMPLATE "template" CONSTRAINTS "constraints" SUBJECT "subject" TO "to"
%token <text> DVAR "dvar" DEXPR "dexpr" INT "int" FLOAT "float" BOOLEAN "boolean" FLOAT_PLUS "float+"
%token <text> INT_PLUS "int+" STRING_KW "string" RANGE "range" CONSTRAINT "constraint"
%token <text> EQ "==" NE "!=" LE "<=" GE ">=" LT "<" GT ">" PLUS "+" MINUS "-" TIMES "*" DIVIDE "/"
%token <text> DIV "div" PERCENT "%" MOD "mod" POWER "^" INFINITY_ "infinity" MAXINT "maxint"
%token <text> ANDAND "&&" OROR "||" NOT "!" IMPLY "=>" ASSIGN "=" MINIMIZE "minimize" MAXIMIZE "maximize"
%token <text> SUM "sum" MIN "min" MAX "max" PROD "prod" AND "and" OR "or" ALL "all" FORALL "forall"
%token <text> STRUCT "struct" TUPLE "tuple" EXECUTE "execute" EXEC_BLOCK "(execute-block)" MAIN "main"
%token <text> USING "using" SETOF "setof" PIECEWISE "piecewise" ARROW "->" ORDERED "ordered" ASSERT "assert"
%token <text> INTER "inter" UNION "union" DIFF "diff" SYMDIFF "symdiff" IF "if" ELSE "else" KEY "key"
%token <text> WITH "with" SORTED "sorted" REVERSED "reversed" PWLFUNCTION "pwlFunction"
%token <text> STEPFUNCTION "stepFunction" STEPWISE "stepwise" INTERVAL "interval" SEQUENCE "sequence"
%token <text> OPTIONAL "optional" SIZE "size" INTENSITY "intensity" TYPES "types"
%token <text> STATEFUNCTION "stateFunction" CUMULFUNCTION "cumulFunction" MARKER "(marker token)"

%precedence PREC_MINIMAL
%precedence PREC_LOWEST
%precedence PREC_POINT "else"
%precedence PREC_AGG_FORALL
%right '?' PREC_CONDITIONAL
%left "=>"
%left "||" PREC_AGG_OR
%left "&&" PREC_AGG_AND
%left "==" "!=" "<=" "<" ">=" ">"
%left "in" "not in"
%left ".."
%left "+" "-" "union" "diff" "symdiff" PREC_UNARY_OP PREC_AGG_UNION PREC_AGG_MAX PREC_AGG_MIN PREC_AGG_SUM PREC_PIECEWISE
%left "*" "/" "div" "%" "mod" "inter" PREC_AGG_INTER PREC_AGG_PROD
%left "^"
%precedence PREC_AGG_ALL
%precedence PREC_GROUP
%precedence PREC_IN
%left ','
%precedence PREC_TUPLE
%precedence PREC_HIGHEST
%left '{' '.' '@' '[' '|' '('
%precedence PREC_MAXIMAL

%type <text> AlgorithmName
%type <number> SetTypeModifier
%type <node> TopLevelDeclarations_opt TopLevelDeclarations TopLevelDeclaration Include Scripting Model Id_opt Id
%type <node> InModelDeclarations_opt InModelDeclarations InModelDeclaration LocalVar DecisionVarRange_opt
%type <node> DecisionVarRange IntervalVarProps Optional_opt Range_opt SizeRange_opt Intensity_opt Types_opt
%type <node> VariableDeclarator VariableDeclaratorWithReferences Dimensions_opt Dimensions Dimension
%type <node> References_opt References Reference Ids TypeDeclaration TupleComponents TupleComponent Type
%type <node> NonArrayType LiteralType SetType Constraints_opt Constraints Constraint NonEmptyConstraint
%type <node> Objective PathExpression Expression FunctionExpression LiteralExpression ParenthesisExpression
%type <node> BinaryExpression UnaryExpression LocationExpression ArraySlotExpression Locations Expressions
%type <node> ManyExpressions Expressions_opt RangeExpression BooleanBlock BlockExpressions BlockExpression
%type <node> TupleExpression FunctionCall CallableExpression AggregateExpression AllExpression AllRange_opt
%type <node> AllRange Qualifiers Qualifier SimpleQualifier SimpleQualifiers Pattern Filter_opt Filter
%type <node> CollectionExpression Comprehension ArrayComprehensionQualifiers_opt Extension
%type <node> PiecewiseFunctionExpression PiecewiseExpression Offset_opt Pieces Piece
%type <node> StepwiseFunctionExpression StepwiseExpression Steps Step

%start CompilationUnit

%%

CompilationUnit
  : TopLevelDeclarations_opt {
      if ($1 != nullptr) {
        auto* root = B.make<KivQelRootNode>($1);
        B.getAst()->setRoot(root);
        STAMP(root, @$);
      }
    }
  ;

TopLevelDeclarations_opt
  : %empty { $$ = nullptr; }
  | TopLevelDeclarations { $$ = $1; STAMP($$, @$); }
  ;

TopLevelDeclarations
  : TopLevelDeclaration { $$ = newList(driver, $1, false); STAMP($$, @$); }
  | TopLevelDeclarations TopLevelDeclaration { $$ = appendTo($1, $2, false); STAMP($$, @$); }
  ;

AlgorithmName
  : "SORVO" { $$ = "SORVO"; }
  | "CP" { $$ = "CP"; }
  ;

Include
  : %empty { $$ = B.make<KivQelIncludeNode>($<text>0); STAMP($$, @$); }
  ;

TopLevelDeclaration
  : "include" "(string-literal)" Include ';' { $$ = $3; driver->include($$); STAMP($$, @$); }
  | InModelDeclaration
  | "using" AlgorithmName ';' { $$ = B.make<KivQelUsingNode>($2); STAMP($$, @$); }
  | Model
  | error ';' { $$ = nullptr; yyerrok; }
  ;

Scripting
  : "execute" Id_opt "(execute-block)" {
      $$ = B.make<KivQelExecuteNode>($2, $3, false, driver->makeLocation(&@3));
      STAMP($$, @1);
    }
  | "main" "(execute-block)" {
      $$ = B.make<KivQelExecuteNode>(nullptr, $2, true, driver->makeLocation(&@2));
      STAMP($$, @1);
    }
  ;

Model
  : "template" Id '{' InModelDeclarations_opt '}' {
      auto* t = $4 != nullptr ? static_cast<KivQelTemplateNode*>($4) : B.make<KivQelTemplateNode>();
      t->setName(static_cast<KivQelIdNode*>($2));
      $$ = t;
      STAMP($$, @$);
    }
  ;

Id_opt
  : %empty { $$ = nullptr; }
  | Id
  ;

Id
  : "(identifier)" { $$ = B.make<KivQelIdNode>($1); STAMP($$, @$); }
  ;

InModelDeclarations_opt
  : %empty { $$ = nullptr; }
  | InModelDeclarations { $$ = $1; STAMP($$, @$); }
  ;

InModelDeclarations
  : InModelDeclaration {
      auto* t = B.make<KivQelTemplateNode>();
      if ($1 != nullptr) t->add($1);
      $$ = t;
      STAMP($$, @$);
    }
  | InModelDeclarations InModelDeclaration { $$ = appendTo($1, $2, false); STAMP($$, @$); }
  ;

InModelDeclaration
  : LocalVar ';' { $$ = $1; STAMP($$, @$); }
  | TypeDeclaration
  | Objective ';' { $$ = $1; }
  | "constraints" '{' Constraints_opt '}' { $$ = B.makeNode<KivQelConstraintsNode>({$3}); STAMP($$, @$); }
  | "subject" "to" '{' Constraints_opt '}' { $$ = B.makeNode<KivQelConstraintsNode>({$4}); STAMP($$, @$); }
  | ';' { $$ = nullptr; }
  | "assert" Constraint {
      $$ = nullptr;
      if ($2 != nullptr) {
        $$ = B.makeNode<KivQelAssertNode>({unwrap(driver, $2)});
        STAMP($$, @$);
      }
    }
  | Scripting
  ;

LocalVar
  : Type VariableDeclaratorWithReferences {
      $$ = B.makeNode<KivQelUninitializedVarNode>({$1, $2}); STAMP($$, @$);
    }
  | "dvar" Type VariableDeclarator DecisionVarRange_opt {
      $$ = B.makeNode<KivQelDecisionVarNode>({$2, $3, $4, nullptr, nullptr, nullptr}); STAMP($$, @$);
    }
  | "dvar" "interval" VariableDeclarator IntervalVarProps {
      Node* t = typeNode(driver, &KivQelTypeInterval);
      STAMP(t, @2);
      $$ = B.makeNode<KivQelDecisionVarNode>({t, $3, nullptr, nullptr, $4, nullptr}); STAMP($$, @$);
    }
  | "dvar" "interval" VariableDeclarator "=" Expression {
      Node* t = typeNode(driver, &KivQelTypeInterval);
      STAMP(t, @2);
      $$ = B.makeNode<KivQelDecisionVarNode>({t, $3, nullptr, $5, nullptr, nullptr}); STAMP($$, @$);
    }
  | "dvar" "sequence" VariableDeclarator "in" Expression Types_opt {
      Node* t = typeNode(driver, &KivQelTypeSequence);
      STAMP(t, @2);
      $$ = B.makeNode<KivQelDecisionVarNode>({t, $3, $5, nullptr, nullptr, $6}); STAMP($$, @$);
    }
  | "dvar" "sequence" VariableDeclarator "=" Expression {
      Node* t = typeNode(driver, &KivQelTypeSequence);
      STAMP(t, @2);
      $$ = B.makeNode<KivQelDecisionVarNode>({t, $3, nullptr, $5, nullptr, nullptr}); STAMP($$, @$);
    }
  | "stateFunction" VariableDeclarator "with" Expression {
      Node* t = typeNode(driver, &KivQelTypeStateFunction);
      STAMP(t, @1);
      $$ = B.makeNode<KivQelUninitializedVarNode>({t, $2, $4, nullptr, nullptr, nullptr}); STAMP($$, @$);
    }
  | "stateFunction" VariableDeclarator {
      Node* t = typeNode(driver, &KivQelTypeStateFunction);
      STAMP(t, @1);
      $$ = B.makeNode<KivQelUninitializedVarNode>({t, $2, nullptr, nullptr, nullptr, nullptr}); STAMP($$, @$);
    }
  | "dvar" Type VariableDeclarator "=" Expression {
      $$ = B.makeNode<KivQelDecisionVarNode>({$2, $3, nullptr, $5, nullptr, nullptr}); STAMP($$, @$);
    }
  | "dexpr" Type VariableDeclarator "=" Expression {
      $$ = B.makeNode<KivQelDecisionExprNode>({$2, $3, $5, nullptr, nullptr, nullptr}); STAMP($$, @$);
    }
  | Type VariableDeclaratorWithReferences "=" Expression {
      $$ = B.makeNode<KivQelInitializedVarNode>({$1, $2, $4, nullptr, nullptr, nullptr}); STAMP($$, @$);
    }
  | Type VariableDeclaratorWithReferences "=" "..." {
      $$ = B.makeNode<KivQelParameterNode>({$1, $2}); STAMP($$, @$);
    }
  ;

DecisionVarRange_opt
  : %empty { $$ = nullptr; }
  | DecisionVarRange
  ;

DecisionVarRange
  : "in" Expression { $$ = $2; }
  ;

IntervalVarProps
  : Optional_opt Range_opt SizeRange_opt Intensity_opt {
      $$ = B.makeNode<KivQelIntervalPropsNode>({$1, $2, $3, $4}); STAMP($$, @$);
    }
  ;

Optional_opt
  : %empty { $$ = nullptr; }
  | "optional" { $$ = literal(driver, &KivQelTypeBoolean, "true"); STAMP($$, @$); }
  | "optional" '(' Expression ')' { $$ = $3; STAMP($$, @$); }
  ;

Range_opt
  : %empty { $$ = nullptr; }
  | "in" Expression { $$ = $2; STAMP($$, @$); }
  ;

SizeRange_opt
  : %empty { $$ = nullptr; }
  | "size" Expression { $$ = $2; STAMP($$, @$); }
  ;

Intensity_opt
  : %empty { $$ = nullptr; }
  | "intensity" Expression { $$ = $2; STAMP($$, @$); }
  ;

Types_opt
  : %empty { $$ = nullptr; }
  | "types" Expression { $$ = $2; }
  ;

VariableDeclarator
  : Id Dimensions_opt {
      auto* d = B.makeNode<KivQelVariableDeclaratorNode>({$1});
      if ($2 != nullptr) d->add($2);
      $$ = d;
      STAMP($$, @$);
    }
  ;

VariableDeclaratorWithReferences
  : Id Dimensions_opt References_opt {
      auto* d = B.makeNode<KivQelVariableDeclaratorNode>({$1});
      if ($2 != nullptr) d->add($2);
      if ($3 != nullptr) {
        if (!(d->getChildCount() > 1 && d->child(1) != nullptr)) d->add(nullptr);
        d->add($3);
      }
      $$ = d;
      STAMP($$, @$);
    }
  ;

Dimensions_opt
  : %empty { $$ = nullptr; }
  | Dimensions
  | '[' ManyExpressions ']' { $$ = B.splitDimensionList($2); STAMP($$, @$); }
  | '[' SimpleQualifiers ']' { $$ = B.splitQualifierDimensionList($2); STAMP($$, @$); }
  ;

Dimensions
  : Dimension { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Dimensions Dimension { $$ = appendTo($1, $2, true); STAMP($$, @$); }
  ;

Dimension
  : '[' Expression ']' { $$ = B.make<KivQelDimensionNode>($2, false, false); STAMP($$, @$); }
  | '[' SimpleQualifier ']' { $$ = B.make<KivQelDimensionNode>($2, true, false); STAMP($$, @$); }
  ;

References_opt
  : %empty { $$ = nullptr; }
  | "with" References { $$ = $2; }
  ;

References
  : Reference { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | References ',' Reference { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

Reference
  : Ids "in" Id { $$ = B.makeNode<KivQelReferenceNode>({$1, $3}); STAMP($$, @$); }
  ;

Ids
  : Id { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Ids ',' Id { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

TypeDeclaration
  : "tuple" Id '{' TupleComponents '}' { $$ = B.make<KivQelTupleDeclarationNode>($2, $4); STAMP($$, @$); }
  | "struct" Id '{' TupleComponents '}' {
      $$ = B.make<KivQelTupleDeclarationNode>($2, $4);
      STAMP($$, @$);
      driver->reportDeprecated($$, "\"struct\"", "\"tuple\"");
    }
  ;

TupleComponents
  : TupleComponent { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | TupleComponents TupleComponent { $$ = appendTo($1, $2, true); STAMP($$, @$); }
  ;

TupleComponent
  : Type VariableDeclarator ';' { $$ = B.make<KivQelTupleComponentNode>($1, $2, false); STAMP($$, @$); }
  | "key" Type VariableDeclarator ';' { $$ = B.make<KivQelTupleComponentNode>($2, $3, true); STAMP($$, @$); }
  ;

Type
  : NonArrayType { $$ = $1; STAMP($$, @$); }
  | Type '[' Type ']' { $$ = B.make<KivQelArrayTypeNode>($1, $3); STAMP($$, @$); }
  | SetType
  ;

NonArrayType
  : LiteralType
  | Id { $$ = B.make<KivQelTypeUsageNode>($1); STAMP($$, @$); }
  ;

LiteralType
  : "int" { $$ = typeNode(driver, &KivQelTypeInt); STAMP($$, @$); }
  | "float" { $$ = typeNode(driver, &KivQelTypeFloat); STAMP($$, @$); }
  | "boolean" { $$ = typeNode(driver, &KivQelTypeBoolean); STAMP($$, @$); }
  | "int+" { $$ = typeNode(driver, &KivQelTypeIntPlus); STAMP($$, @$); }
  | "float+" { $$ = typeNode(driver, &KivQelTypeFloatPlus); STAMP($$, @$); }
  | "string" { $$ = typeNode(driver, &KivQelTypeString); STAMP($$, @$); }
  | "range" { $$ = typeNode(driver, &KivQelTypeRange); STAMP($$, @$); }
  | "range" "float" { $$ = typeNode(driver, &KivQelTypeFloatRange); STAMP($$, @$); }
  | "constraint" { $$ = typeNode(driver, &KivQelTypeConstraint); STAMP($$, @$); }
  | "pwlFunction" { $$ = typeNode(driver, &KivQelTypePwlFunction); STAMP($$, @$); }
  | "stepFunction" { $$ = typeNode(driver, &KivQelTypeStepFunction); STAMP($$, @$); }
  | "cumulFunction" { $$ = typeNode(driver, &KivQelTypeCumulFunction); STAMP($$, @$); }
  ;

SetType
  : "setof" '(' NonArrayType ')' { $$ = B.make<KivQelSetTypeNode>($3, 0); STAMP($$, @$); }
  | '{' NonArrayType '}' { $$ = B.make<KivQelSetTypeNode>($2, 0); STAMP($$, @$); }
  | SetTypeModifier "setof" '(' NonArrayType ')' {
      $$ = B.make<KivQelSetTypeNode>($4, std::int32_t($1)); STAMP($$, @$);
    }
  | SetTypeModifier '{' NonArrayType '}' { $$ = B.make<KivQelSetTypeNode>($3, std::int32_t($1)); STAMP($$, @$); }
  ;

SetTypeModifier
  : "ordered" { $$ = 1; }
  | "sorted" { $$ = 2; }
  | "reversed" { $$ = 3; }
  ;

Constraints_opt
  : %empty { $$ = nullptr; }
  | Constraints
  ;

Constraints
  : Constraint { $$ = newList(driver, $1, false); STAMP($$, @$); }
  | Constraints Constraint { $$ = appendTo($1, $2, false); STAMP($$, @$); }
  ;

Constraint
  : NonEmptyConstraint
  | ';' { $$ = nullptr; }
  | error ';' { $$ = nullptr; yyerrok; }
  | error '}' { $$ = nullptr; yyerrok; }
  ;

NonEmptyConstraint
  : Expression ';' { $$ = B.makeNode<KivQelConstraintNode>({$1}); STAMP($$, @$); }
  | Id ':' NonEmptyConstraint {
      $$ = nullptr;
      if ($3 == nullptr) {
        delete $1;
      } else {
        $$ = labelled(driver, $3, $1, static_cast<KivQelIdNode*>($1)->getName(), nullptr);
        STAMP($$, @$);
      }
    }
  | ArraySlotExpression ':' NonEmptyConstraint {
      $$ = nullptr;
      if ($3 == nullptr) {
        delete $1;
      } else {
        $$ = labelled(driver, $3, nullptr, nullptr, $1);
        STAMP($$, @$);
      }
    }
  | LocationExpression "=" NonEmptyConstraint {
      $$ = nullptr;
      if ($3 == nullptr) {
        delete $1;
      } else {
        $$ = B.makeNode<KivQelConstraintNode>({unwrap(driver, $3), $1});
        STAMP($$, @$);
      }
    }
  | "if" '(' Expression ')' NonEmptyConstraint "else" NonEmptyConstraint {
      Node* c = B.makeExpression<KivQelConditionalExpression>({$3, unwrap(driver, $5), unwrap(driver, $7)});
      STAMP(c, @$);
      $$ = B.makeNode<KivQelConstraintNode>({c});
      STAMP($$, @$);
    }
  | "if" '(' Expression ')' NonEmptyConstraint %prec PREC_LOWEST {
      Node* c = B.makeExpression<KivQelConditionalExpression>({$3, unwrap(driver, $5), nullptr});
      STAMP(c, @$);
      $$ = B.makeNode<KivQelConstraintNode>({c});
      STAMP($$, @$);
    }
  | "forall" '(' Qualifiers ')' NonEmptyConstraint {
      $$ = nullptr;
      if ($5 == nullptr) {
        delete $3;
      } else {
        Node* a = aggregate(driver, &KivQelOpForall, $3, unwrap(driver, $5));
        STAMP(a, @$);
        $$ = B.makeNode<KivQelConstraintNode>({a});
        STAMP($$, @$);
      }
    }
  | "forall" '(' Qualifiers ')' ArraySlotExpression "=" NonEmptyConstraint {
      $$ = nullptr;
      if ($7 == nullptr) {
        delete $3;
        delete $5;
      } else {
        Node* f = B.makeExpression<KivQelForallAssignExpression>({$3, unwrap(driver, $7), $5});
        STAMP(f, @$);
        $$ = B.makeNode<KivQelConstraintNode>({f});
        STAMP($$, @$);
      }
    }
  | BooleanBlock
  ;

Objective
  : "minimize" Expression { $$ = B.make<KivQelObjectiveNode>($2, true); STAMP($$, @$); }
  | "maximize" Expression { $$ = B.make<KivQelObjectiveNode>($2, false); STAMP($$, @$); }
  ;

PathExpression
  : LocationExpression
  | ArraySlotExpression
  | FunctionCall
  ;

Expression
  : ParenthesisExpression
  | PathExpression
  | LiteralExpression
  | BinaryExpression
  | UnaryExpression
  | RangeExpression
  | AggregateExpression
  | CollectionExpression
  | TupleExpression
  | FunctionExpression
  | PiecewiseExpression
  | StepwiseExpression
  | Expression '?' Expression ':' Expression %prec PREC_CONDITIONAL {
      $$ = B.makeExpression<KivQelConditionalExpression>({$1, $3, $5}); STAMP($$, @$);
    }
  ;

FunctionExpression
  : PiecewiseFunctionExpression
  | StepwiseFunctionExpression
  ;

LiteralExpression
  : "(integer-literal)" { $$ = literal(driver, &KivQelTypeInt, $1); STAMP($$, @$); }
  | "(float-literal)" { $$ = literal(driver, &KivQelTypeFloat, $1); STAMP($$, @$); }
  | "(boolean-literal)" { $$ = literal(driver, &KivQelTypeBoolean, $1); STAMP($$, @$); }
  | "(string-literal)" { $$ = literal(driver, &KivQelTypeString, $1); STAMP($$, @$); }
  | "infinity" { $$ = literal(driver, &KivQelTypeFloat, "infinity"); STAMP($$, @$); }
  | "maxint" { $$ = literal(driver, &KivQelTypeInt, "maxint"); STAMP($$, @$); }
  ;

ParenthesisExpression
  : '(' Expression ')' { $$ = B.makeExpression<KivQelParenthesisExpression>({$2}); STAMP($$, @$); }
  ;

BinaryExpression
  : Expression "==" Expression { $$ = binary(driver, &KivQelOpEq, $1, $3); STAMP($$, @$); }
  | Expression "!=" Expression { $$ = binary(driver, &KivQelOpNe, $1, $3); STAMP($$, @$); }
  | Expression "<=" Expression { $$ = comparison(driver, &KivQelOpLe, $1, $3); STAMP($$, @$); }
  | Expression "<" Expression { $$ = comparison(driver, &KivQelOpLt, $1, $3); STAMP($$, @$); }
  | Expression ">=" Expression { $$ = comparison(driver, &KivQelOpGe, $1, $3); STAMP($$, @$); }
  | Expression ">" Expression { $$ = comparison(driver, &KivQelOpGt, $1, $3); STAMP($$, @$); }
  | Expression "+" Expression { $$ = binary(driver, &KivQelOpPlus, $1, $3); STAMP($$, @$); }
  | Expression "-" Expression { $$ = binary(driver, &KivQelOpMinus, $1, $3); STAMP($$, @$); }
  | Expression "*" Expression { $$ = binary(driver, &KivQelOpTimes, $1, $3); STAMP($$, @$); }
  | Expression "/" Expression { $$ = binary(driver, &KivQelOpDivide, $1, $3); STAMP($$, @$); }
  | Expression "div" Expression { $$ = binary(driver, &KivQelOpDiv, $1, $3); STAMP($$, @$); }
  | Expression "%" Expression { $$ = binary(driver, &KivQelOpPercent, $1, $3); STAMP($$, @$); }
  | Expression "mod" Expression { $$ = binary(driver, &KivQelOpMod, $1, $3); STAMP($$, @$); }
  | Expression "in" Expression { $$ = binary(driver, &KivQelOpIn, $1, $3); STAMP($$, @$); }
  | Expression "not in" Expression { $$ = binary(driver, &KivQelOpNotIn, $1, $3); STAMP($$, @$); }
  | Expression "inter" Expression { $$ = binary(driver, &KivQelOpInter, $1, $3); STAMP($$, @$); }
  | Expression "union" Expression { $$ = binary(driver, &KivQelOpUnion, $1, $3); STAMP($$, @$); }
  | Expression "diff" Expression { $$ = binary(driver, &KivQelOpDiff, $1, $3); STAMP($$, @$); }
  | Expression "symdiff" Expression { $$ = binary(driver, &KivQelOpSymDiff, $1, $3); STAMP($$, @$); }
  | Expression "^" Expression { $$ = binary(driver, &KivQelOpPower, $1, $3); STAMP($$, @$); }
  | Expression "&&" Expression { $$ = binary(driver, &KivQelOpAnd, $1, $3); STAMP($$, @$); }
  | Expression "||" Expression { $$ = binary(driver, &KivQelOpOr, $1, $3); STAMP($$, @$); }
  | Expression "=>" Expression { $$ = binary(driver, &KivQelOpImply, $1, $3); STAMP($$, @$); }
  ;

UnaryExpression
  : "-" Expression %prec PREC_UNARY_OP {
      $$ = B.makeExpression<KivQelUnaryExpression>({$2}, &KivQelOpNegate); STAMP($$, @$);
    }
  | "!" Expression %prec PREC_UNARY_OP {
      $$ = B.makeExpression<KivQelUnaryExpression>({$2}, &KivQelOpNot); STAMP($$, @$);
    }
  ;

LocationExpression
  : Id { $$ = B.makeExpression<KivQelLocationExpression>({$1}); STAMP($$, @$); }
  | PathExpression '.' Id { $$ = B.makeExpression<KivQelTupleLocationExpression>({$3, $1}); STAMP($$, @$); }
  | '(' AllExpression ')' { $$ = $2; }
  ;

ArraySlotExpression
  : PathExpression '[' Expression ']' {
      $$ = B.makeExpression<KivQelArraySlotExpression>({$1, $3}, false); STAMP($$, @$);
    }
  | PathExpression '[' ManyExpressions ']' { $$ = B.unfoldIndexList($1, $3); STAMP($$, @$); }
  ;

Locations
  : LocationExpression ',' LocationExpression {
      $$ = B.make<List>(); appendTo($$, $1, true); appendTo($$, $3, true); STAMP($$, @$);
    }
  | Locations ',' LocationExpression { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

Expressions
  : Expression %prec PREC_TUPLE { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Expressions ',' Expression %prec PREC_TUPLE { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

ManyExpressions
  : Expression ',' Expression { $$ = B.make<List>(); appendTo($$, $1, true); appendTo($$, $3, true); STAMP($$, @$); }
  | ManyExpressions ',' Expression { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

Expressions_opt
  : %empty { $$ = nullptr; }
  | Expressions
  ;

RangeExpression
  : Expression ".." Expression { $$ = B.makeExpression<KivQelRangeExpression>({$1, $3}); STAMP($$, @$); }
  ;

BooleanBlock
  : '{' BlockExpressions '}' {
      auto* items = static_cast<List*>($2);
      bool any = false;
      for (KivInt i = 0; i < items->getChildCount(); ++i) any = any || items->child(i) != nullptr;
      Node* n;
      if (any) {
        n = B.makeExpression<KivQelNaryExpression>({items});
      } else {
        delete items;
        n = B.makeExpression<KivQelNaryExpression>({});
      }
      STAMP(n, @$);
      $$ = B.makeNode<KivQelConstraintNode>({n});
      STAMP($$, @$);
    }
  ;

BlockExpressions
  : BlockExpression { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | BlockExpressions BlockExpression { $$ = appendTo($1, $2, false); STAMP($$, @$); }
  ;

BlockExpression
  : Constraint {
      $$ = nullptr;
      if ($1 != nullptr) {
        $$ = unwrap(driver, $1);
        STAMP($$, @$);
      }
    }
  ;

TupleExpression
  : "<" Expressions ">" { $$ = B.makeExpression<KivQelTupleExpression>({$2}); STAMP($$, @$); }
  | "<" error ">" {
      // The skipped tuple still stands as an operand, so that the actions around it (index lists,
      // comparisons, labels) find a node; the syntax error makes the model fail anyway.
      $$ = B.makeExpression<KivQelTupleExpression>({B.make<List>()});
      STAMP($$, @$);
      yyerrok;
    }
  ;

FunctionCall
  : Id '(' Expressions_opt ')' {
      if ($3 != nullptr) $$ = B.makeExpression<KivQelFunctionCallExpression>({$1, $3});
      else $$ = B.makeExpression<KivQelFunctionCallExpression>({$1});
      STAMP($$, @$);
    }
  | CallableExpression '(' Expressions_opt ')' {
      $$ = B.makeExpression<KivQelFunctionCallExpression>({nullptr, $3, $1}); STAMP($$, @$);
    }
  ;

CallableExpression
  : ArraySlotExpression
  | ParenthesisExpression
  ;

AggregateExpression
  : "sum" '(' Qualifiers ')' Expression %prec PREC_AGG_SUM {
      $$ = aggregate(driver, &KivQelOpSum, $3, $5); STAMP($$, @$);
    }
  | "min" '(' Qualifiers ')' Expression %prec PREC_AGG_MIN {
      $$ = aggregate(driver, &KivQelOpMin, $3, $5); STAMP($$, @$);
    }
  | "max" '(' Qualifiers ')' Expression %prec PREC_AGG_MAX {
      $$ = aggregate(driver, &KivQelOpMax, $3, $5); STAMP($$, @$);
    }
  | "prod" '(' Qualifiers ')' Expression %prec PREC_AGG_PROD {
      $$ = aggregate(driver, &KivQelOpProd, $3, $5); STAMP($$, @$);
    }
  | "or" '(' Qualifiers ')' Expression %prec PREC_AGG_OR {
      $$ = aggregate(driver, &KivQelOpAggOr, $3, $5); STAMP($$, @$);
    }
  | "and" '(' Qualifiers ')' Expression %prec PREC_AGG_AND {
      $$ = aggregate(driver, &KivQelOpAggAnd, $3, $5); STAMP($$, @$);
    }
  | "union" '(' Qualifiers ')' Expression %prec PREC_AGG_UNION {
      $$ = aggregate(driver, &KivQelOpUnion, $3, $5); STAMP($$, @$);
    }
  | "inter" '(' Qualifiers ')' Expression %prec PREC_AGG_INTER {
      $$ = aggregate(driver, &KivQelOpInter, $3, $5); STAMP($$, @$);
    }
  | AllExpression
  ;

AllExpression
  : "all" AllRange_opt '(' Qualifiers ')' Expression %prec PREC_AGG_ALL {
      $$ = B.makeExpression<KivQelAllExpression>({$4, $2, $6}); STAMP($$, @$);
    }
  ;

AllRange_opt
  : %empty { $$ = nullptr; }
  | AllRange
  ;

AllRange
  : '[' RangeExpression ']' { $$ = $2; }
  | '[' LocationExpression ']' { $$ = $2; }
  | '[' Expression ".." "*" ']' { $$ = B.makeExpression<KivQelRangeExpression>({$2}); STAMP($$, @$); }
  ;

Qualifiers
  : Qualifier { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Qualifiers ',' Qualifier { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

Qualifier
  : SimpleQualifier
  | "ordered" Locations "in" Expression Filter_opt {
      if ($5 != nullptr) $$ = B.make<KivQelSequenceQualifierNode>(std::initializer_list<Node*>{$2, $4, $5}, true);
      else $$ = B.make<KivQelSequenceQualifierNode>(std::initializer_list<Node*>{$2, $4}, true);
      STAMP($$, @$);
    }
  | Locations "in" Expression Filter_opt {
      if ($4 != nullptr) $$ = B.make<KivQelSequenceQualifierNode>(std::initializer_list<Node*>{$1, $3, $4}, false);
      else $$ = B.make<KivQelSequenceQualifierNode>(std::initializer_list<Node*>{$1, $3}, false);
      STAMP($$, @$);
    }
  ;

SimpleQualifier
  : Pattern "in" Expression Filter_opt {
      if ($4 != nullptr) $$ = B.makeNode<KivQelQualifierNode>({$1, $3, $4});
      else $$ = B.makeNode<KivQelQualifierNode>({$1, $3});
      STAMP($$, @$);
    }
  ;

SimpleQualifiers
  : SimpleQualifier ',' SimpleQualifier {
      $$ = B.make<List>(); appendTo($$, $1, true); appendTo($$, $3, true); STAMP($$, @$);
    }
  | SimpleQualifiers ',' SimpleQualifier { $$ = appendTo($1, $3, true); STAMP($$, @$); }
  ;

Pattern
  : Expression %prec PREC_IN { $$ = B.makeNode<KivQelPatternNode>({$1}); STAMP($$, @$); }
  ;

Filter_opt
  : %empty { $$ = nullptr; }
  | Filter
  ;

Filter
  : ':' Expression { $$ = $2; }
  ;

CollectionExpression
  : Comprehension
  | Extension
  ;

Comprehension
  : '{' Expression '|' Qualifiers '}' {
      $$ = B.makeExpression<KivQelSetComprehensionExpression>({$4, $2}); STAMP($$, @$);
    }
  | '[' Expression ':' Expression ArrayComprehensionQualifiers_opt ']' {
      $$ = B.makeExpression<KivQelArrayComprehensionExpression>({$2, $5, $4}); STAMP($$, @$);
    }
  ;

ArrayComprehensionQualifiers_opt
  : %empty { $$ = nullptr; }
  | '|' Qualifiers { $$ = $2; }
  ;

Extension
  : '{' Expressions_opt '}' { $$ = B.makeExpression<KivQelSetExtensionExpression>({$2}); STAMP($$, @$); }
  | '[' Expressions_opt ']' { $$ = B.makeExpression<KivQelArrayExtensionExpression>({$2}); STAMP($$, @$); }
  ;

PiecewiseFunctionExpression
  : "piecewise" '{' Pieces Expression '}' Offset_opt %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelPiecewiseExpression>({$3, $6, $4, nullptr}); STAMP($$, @$);
    }
  | "piecewise" '(' Qualifiers ')' '{' Piece Expression '}' Offset_opt %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelPiecewiseAggregateExpression>({$3, $6, $9, $7, nullptr}); STAMP($$, @$);
    }
  ;

PiecewiseExpression
  : "piecewise" '{' Pieces Expression '}' Offset_opt Expression %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelPiecewiseExpression>({$3, $6, $4, $7}); STAMP($$, @$);
    }
  | "piecewise" '(' Qualifiers ')' '{' Piece Expression '}' Offset_opt Expression %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelPiecewiseAggregateExpression>({$3, $6, $9, $7, $10}); STAMP($$, @$);
    }
  ;

Offset_opt
  : %empty { $$ = nullptr; }
  | '(' Expression ',' Expression ')' { $$ = B.makeNode<KivQelOffsetNode>({$2, $4}); STAMP($$, @$); }
  ;

Pieces
  : Piece { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Pieces Piece { $$ = appendTo($1, $2, true); STAMP($$, @$); }
  ;

Piece
  : Expression "->" Expression ';' { $$ = B.makeNode<KivQelPieceNode>({$1, $3}); STAMP($$, @$); }
  | Expression ';' { $$ = B.makeNode<KivQelPieceNode>({nullptr, $1}); STAMP($$, @$); }
  ;

StepwiseFunctionExpression
  : "stepwise" '{' Steps Expression '}' %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelStepwiseExpression>({$3, $4, nullptr}); STAMP($$, @$);
    }
  | "stepwise" '(' Qualifiers ')' '{' Step Expression '}' %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelStepwiseAggregateExpression>({$3, $6, $7, nullptr}); STAMP($$, @$);
    }
  ;

StepwiseExpression
  : "stepwise" '{' Steps Expression '}' Expression %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelStepwiseExpression>({$3, $4, $6}); STAMP($$, @$);
    }
  | "stepwise" '(' Qualifiers ')' '{' Step Expression '}' Expression %prec PREC_PIECEWISE {
      $$ = B.makeExpression<KivQelStepwiseAggregateExpression>({$3, $6, $7, $9}); STAMP($$, @$);
    }
  ;

Steps
  : Step { $$ = newList(driver, $1, true); STAMP($$, @$); }
  | Steps Step { $$ = appendTo($1, $2, true); STAMP($$, @$); }
  ;

Step
  : Expression "->" Expression ';' { $$ = B.makeNode<KivQelStepNode>({$3, $1}); STAMP($$, @$); }
  ;

%%
