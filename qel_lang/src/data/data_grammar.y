/* The QEL data-file grammar. Each construct becomes one event of the data handler; events run
   under a guard that records the current token as the place of a failure. */

%require "3.8"
%define api.pure full
%define api.prefix {kivqel_data_yy}
%define api.location.type {KivQelTokenLocation}
%define parse.error verbose
%locations
%parse-param {KivQelDataParser* driver}
%lex-param {KivQelDataParser* driver}

%code requires {
#include "kiv/array.h"
#include "kiv/types.h"
#include "kivqel/private/token_location.h"
class KivQelDataParser;
// The location record starts at line 1, column 1.
#define KIVQEL_DATA_YYLTYPE_IS_TRIVIAL 1
#define KIVQEL_DATA_YYLTYPE_IS_DECLARED 1
}

%code {
#include "kiv/array_handles.h"
#include "kivqel/data_handler.h"
#include "kivqel/private/data_parser.h"

namespace {

int kivqel_data_yylex(KIVQEL_DATA_YYSTYPE* value, KivQelTokenLocation* location, KivQelDataParser* driver) {
  return driver->getScanner().nextToken(value, location);
}

void kivqel_data_yyerror(KivQelTokenLocation* location, KivQelDataParser* driver, const char* message) {
  driver->reportError(message, driver->getScanner().makeLocation(location));
}

KivQelDataHandlerI* handler(KivQelDataParser* driver) { return driver->getHandler(); }

}  // namespace

// The grown stacks and the error messages belong to the parser object, which frees them when the
// parse ends, by an exception too.
#define YYMALLOC(size) driver->getStacks().allocate(size)
#define YYFREE(block) driver->getStacks().release(block)

// Runs the statement as a guarded event.
#define EVENT(statement) KivQelDataEvent(driver, [&] { statement; })
#define CONNECTOR(statement)                                                      \
  KivQelDataEvent(driver, [&] {                                                   \
    KivQelDataConnectionHandlerI* connections = driver->getConnectionHandler();  \
    statement;                                                                   \
  })
#define PUBLISH(statement)                                                        \
  KivQelDataEvent(driver, [&] {                                                   \
    KivQelDataConnectionHandlerI* connections = driver->getConnectionHandler();  \
    connections->setPublishLocation(driver->getScanner().makeLocation(nullptr)); \
    statement;                                                                   \
  })
}

%union {
  KivInt i;
  KivNum n;
  const char* text;
  KivArrayI* list;
}

%token DATA_END 0 "$end"
%token '(' ')' ':' ';' '='
%token <text> LBRACKET "[" RBRACKET "]" HASH_LBRACKET "#[" RBRACKET_HASH "]#" LANGLE "<" RANGLE ">"
%token <text> HASH_LANGLE "#<" RANGLE_HASH ">#" LBRACE "{" RBRACE "}" IDENTIFIER "(identifier)"
%token <i> INT_LIT "(int-literal)"
%token <n> FLOAT_LIT "(float-literal)"
%token <text> STRING_LIT "(string-literal)" DBCONNECTION "DBConnection" DBREAD "DBRead" FROM "from"
%token <text> SHEETCONNECTION "SheetConnection" SHEETREAD "SheetRead" TO "to" DBUPDATE "DBUpdate"
%token <text> DBEXECUTE "DBExecute" SHEETWRITE "SheetWrite" CUSTOM_CONNECTION "*Connection"
%token <text> CUSTOM_READ "*Read" CUSTOM_PUBLISH "*Publish" MAXINT "maxint" INFINITY_ "infinity"
%token <text> PREPARE_KW "prepare" EXEC_BLOCK "(execute-block)" INVOKE "invoke"
%token <text> IDENTIFIER_PATH "(identifier path)" NUMBERS "(numbers)"

%type <text> Element String Id IdOrPath Connection Read Publish CustomConnection CustomRead CustomPublish
%type <text> Invoke_opt Invoke
%type <list> IdOrPathList

%destructor { driver->endList($$); } <list>

%start CompilationUnit

%%

CompilationUnit
  : %empty
  | Prepare
  | Prepare_opt Elements
  ;

Elements
  : Element Invoke_opt ';'            { if ($1 != nullptr && $2 != nullptr) EVENT(handler(driver)->invoke($1, $2)); }
  | Elements Element Invoke_opt ';'   { if ($2 != nullptr && $3 != nullptr) EVENT(handler(driver)->invoke($2, $3)); }
  | error ';'                         { yyerrok; }
  ;

Element
  : Id { KivQelDataEvent(driver, [&] { handler(driver)->startElement($1, false); }, &@1); } '=' Item
                                      { EVENT(handler(driver)->endElement()); $$ = $1; }
  | Connection                        { $$ = nullptr; }
  | Read                              { $$ = $1; }
  | Publish                           { $$ = $1; }
  ;

String
  : STRING_LIT                        { const char* s = $1; EVENT($$ = driver->intern(s, false)); }
  | Id                                { const char* s = $1; EVENT($$ = driver->intern(s, true)); }
  ;

Id
  : IDENTIFIER                        { const char* s = $1; EVENT($$ = driver->intern(s)); }
  ;

IdOrPath
  : IDENTIFIER_PATH                   { const char* s = $1; EVENT($$ = driver->intern(s)); }
  | Id                                { $$ = $1; }
  ;

IdOrPathList
  : IdOrPath IdOrPath                 {
                                        $$ = driver->newList();
                                        KivArray list($$);
                                        list.add(const_cast<char*>($1));
                                        list.add(const_cast<char*>($2));
                                      }
  | IdOrPathList IdOrPath             { KivArray($1).add(const_cast<char*>($2)); $$ = $1; }
  ;

Connection
  : DBCONNECTION Id '(' String String ')'
                                      { CONNECTOR(connections->dbConnection($2, $4, $5)); }
  | SHEETCONNECTION Id '(' String ')' { CONNECTOR(connections->sheetConnection($2, $4)); }
  | CustomConnection Id '(' String String ')'
                                      { CONNECTOR(connections->customConnection($2, $4, $5, $1)); }
  ;

Read
  : IdOrPath FROM DBREAD '(' Id String ')' PlaceHolders_opt
                                      { CONNECTOR(connections->dbReadElement($1, $5, $6)); $$ = $1; }
  | IdOrPathList FROM DBREAD '(' Id String ')' PlaceHolders_opt
                                      {
                                        KivQelDataListGuard list(driver, $1);
                                        CONNECTOR(connections->dbReadElements(KivArray($1), $5, $6));
                                        $$ = nullptr;
                                      }
  | IdOrPath FROM SHEETREAD '(' Id String ')'
                                      { CONNECTOR(connections->sheetReadElement($1, $5, $6)); $$ = $1; }
  | IdOrPath FROM CustomRead '(' Id String ')'
                                      { CONNECTOR(connections->customRead($1, $5, $6, $3)); $$ = $1; }
  ;

PlaceHolders_opt
  : %empty
  | '(' PlaceHolders ')'
  ;

PlaceHolders
  : PlaceHolder
  | PlaceHolders PlaceHolder
  ;

PlaceHolder
  : Id                                { CONNECTOR(connections->dbAddParameter($1)); }
  ;

Publish
  : DBEXECUTE '(' Id String ')'       { PUBLISH(connections->dbExecute($3, $4)); $$ = nullptr; }
  | IdOrPath TO DBUPDATE '(' Id String ')'
                                      { PUBLISH(connections->dbUpdateElement($1, $5, $6)); $$ = $1; }
  | IdOrPath TO SHEETWRITE '(' Id String ')'
                                      { PUBLISH(connections->sheetWriteElement($1, $5, $6)); $$ = $1; }
  | IdOrPath TO CustomPublish '(' Id String ')'
                                      { PUBLISH(connections->customPublish($1, $5, $6, $3)); $$ = $1; }
  ;

CustomConnection
  : CUSTOM_CONNECTION                 { const char* s = $1; EVENT($$ = driver->customName(s, 10)); }
  ;

CustomRead
  : CUSTOM_READ                       { const char* s = $1; EVENT($$ = driver->customName(s, 4)); }
  ;

CustomPublish
  : CUSTOM_PUBLISH                    { const char* s = $1; EVENT($$ = driver->customName(s, 7)); }
  ;

/* A number after the first of a list is reduced in one step with the list rather than through Number
   and Item, and a run of numbers in one: long arrays of numbers are most of a data file. */
Items
  : Item
  | NUMBERS                           { driver->addNumbers($1, @1); }
  | Items NUMBERS                     { driver->addNumbers($2, @2); }
  | Items OtherItem
  | Items INT_LIT                     { KivInt v = $2; EVENT(handler(driver)->addInt(v)); }
  | Items FLOAT_LIT                   { KivNum v = $2; EVENT(handler(driver)->addNum(v)); }
  ;

Items_opt
  : %empty
  | Items
  ;

Item
  : Number
  | OtherItem
  ;

OtherItem
  : Word
  | Array
  | Tuple
  | Set
  ;

Number
  : INT_LIT                           { KivInt v = $1; EVENT(handler(driver)->addInt(v)); }
  | FLOAT_LIT                         { KivNum v = $1; EVENT(handler(driver)->addNum(v)); }
  ;

Word
  : STRING_LIT                        { const char* s = $1; EVENT(handler(driver)->addString(s)); }
  | IDENTIFIER                        { const char* s = $1; EVENT(handler(driver)->addString(s)); }
  ;

Array
  : LBRACKET { EVENT(handler(driver)->startArray()); } Items_opt RBRACKET
                                      { EVENT(handler(driver)->endArray()); }
  | HASH_LBRACKET { EVENT(handler(driver)->startIndexedArray()); } IndexedItems RBRACKET_HASH
                                      { EVENT(handler(driver)->endIndexedArray()); }
  | error RBRACKET                    { yyerrok; }
  | error RBRACKET_HASH               { yyerrok; }
  ;

IndexedItems
  : IndexedItem
  | IndexedItems IndexedItem
  ;

IndexedItem
  : Index ':' Item
  ;

Index
  : INT_LIT                           { KivInt v = $1; EVENT(handler(driver)->addIntIndex(v)); }
  | FLOAT_LIT                         { KivNum v = $1; EVENT(handler(driver)->addNumIndex(v)); }
  | STRING_LIT                        { const char* s = $1; EVENT(handler(driver)->addStringIndex(s)); }
  | Id                                { const char* s = $1; EVENT(handler(driver)->addStringIndex(s)); }
  | IndexTuple
  ;

IndexTuple
  : LANGLE { EVENT(handler(driver)->startIndexTuple()); } Items RANGLE
                                      { EVENT(handler(driver)->endIndexTuple()); }
  | error RANGLE                      { yyerrok; }
  ;

Tuple
  : LANGLE { EVENT(handler(driver)->startTuple()); } Items RANGLE
                                      { EVENT(handler(driver)->endTuple()); }
  | HASH_LANGLE { EVENT(handler(driver)->startNamedTuple()); } NamedItems RANGLE_HASH
                                      { EVENT(handler(driver)->endNamedTuple()); }
  | error RANGLE                      { yyerrok; }
  | error RANGLE_HASH                 { yyerrok; }
  ;

NamedItems
  : NamedItem
  | NamedItems NamedItem
  ;

NamedItem
  : Name ':' Item
  ;

Name
  : Id                                { const char* s = $1; EVENT(handler(driver)->addName(s)); }
  ;

Set
  : LBRACE { EVENT(handler(driver)->startSet()); } Items_opt RBRACE
                                      { EVENT(handler(driver)->endSet()); }
  | error RBRACE                      { yyerrok; }
  ;

Prepare_opt
  : %empty
  | Prepare
  ;

Prepare
  : PREPARE_KW EXEC_BLOCK             { const char* s = $2; EVENT(handler(driver)->executePrepare(s)); }
  ;

Invoke_opt
  : %empty                            { $$ = nullptr; }
  | Invoke                            { $$ = $1; }
  ;

Invoke
  : INVOKE Id                         { $$ = $2; }
  ;

%%
