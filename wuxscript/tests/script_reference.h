// The reference evaluator of the script sweep, run by Node: the values, conversions, operators and
// built-ins of the script language written out in JavaScript from the language's own rules.
#pragma once

// Evaluates script expressions in Node and yields the value, error or printed text to expect from
// them. BIN, UN, AND, OR and COND apply operators, GET, PUT and DELETE reach members, and the
// other upper-case functions stand for built-ins. They all rest on a small set of conversions,
// mainly convertNumber, str and truth, so a change there shows up in nearly every result. A script
// error leaves as a thrown WErr, while Unmodelled means that no answer is given. Printed text
// gathers in OUT across calls, and nothing here empties it.
inline const char* const kScriptReference = R"JS(
'use strict';
// Reference evaluator of the script language's values and operators, written from the language's
// rules: ranks decide which operand performs, conversions are narrower than JavaScript's, numbers
// print with nine significant digits, strings are byte strings (one char per byte, latin1).
class WErr { constructor(text, value) { this.text = text; this.value = value; } }
class Unmodelled { constructor(what) { this.what = what; } }
class WObj { constructor() { this.props = new Map(); } }
class WArr { constructor() { this.props = new Map(); this.elems = new Map(); this.length = 0; } }
class WStrObj { constructor(v) { this.v = v; this.props = new Map(); } }
class WNumObj { constructor(v) { this.v = v; this.props = new Map(); } }
class WBoolObj { constructor(v) { this.v = v; this.props = new Map(); } }
class WFun { constructor(name, kind, f) { this.name = name; this.kind = kind; this.f = f; } }
const NOTNUM = Symbol('notnum');

function canon(x) { return x === 0 ? 0 : x; }

// %.<p>g of a finite positive double, exactly (round half to even on the exact binary value).
function fmtG(x, p) {
  const buf = new DataView(new ArrayBuffer(8));
  buf.setFloat64(0, x);
  const hi = buf.getUint32(0), lo = buf.getUint32(4);
  const bexp = (hi >>> 20) & 0x7ff;
  let m = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let e;
  if (bexp === 0) e = -1074; else { m |= 1n << 52n; e = bexp - 1075; }
  let D, off;
  if (e >= 0) { D = (m << BigInt(e)).toString(); off = 0; } else { D = (m * 5n ** BigInt(-e)).toString(); off = e; }
  D = D.replace(/^0+/, '');
  let X = D.length - 1 + off;
  let digits;
  if (D.length <= p) digits = D.padEnd(p, '0');
  else {
    digits = D.slice(0, p);
    const rest = D.slice(p);
    let up;
    if (rest[0] > '5') up = true;
    else if (rest[0] < '5') up = false;
    else if (/[1-9]/.test(rest.slice(1))) up = true;
    else up = (Number(digits[p - 1]) % 2) === 1;
    if (up) {
      let n = (BigInt(digits) + 1n).toString();
      if (n.length > p) { n = n.slice(0, p); X += 1; }
      digits = n;
    }
  }
  if (X < -4 || X >= p) {
    let mant = digits[0] + '.' + digits.slice(1);
    mant = mant.replace(/0+$/, '').replace(/\.$/, '');
    const ex = Math.abs(X);
    return mant + 'e' + (X < 0 ? '-' : '+') + (ex < 10 ? '0' + ex : String(ex));
  }
  let s;
  if (X >= 0) s = digits.slice(0, X + 1) + '.' + digits.slice(X + 1);
  else s = '0.' + '0'.repeat(-X - 1) + digits;
  return s.replace(/0+$/, '').replace(/\.$/, '');
}
function numText(x) {
  if (Number.isNaN(x)) return 'NaN';
  if (x === Infinity) return 'Infinity';
  if (x === -Infinity) return '-Infinity';
  if (x === 0) return '0';
  return (x < 0 ? '-' : '') + fmtG(Math.abs(x), 9);
}

// The C library's strtod over a byte string: [end, value].
function strtod(t) {
  let m = /^[ \t\n\v\f\r]*[+-]?0[xX]/.exec(t);
  if (m) throw new Unmodelled('hex text');
  m = /^[ \t\n\v\f\r]*([+-]?)(infinity|inf|nan)/i.exec(t);
  if (m) {
    const v = m[2].toLowerCase() === 'nan' ? NaN : (m[1] === '-' ? -Infinity : Infinity);
    return [m[0].length, v];
  }
  m = /^[ \t\n\v\f\r]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(t);
  if (!m) return [0, 0];
  return [m[0].length, Number(m[0].trim())];
}
// The interpreter's decimal converter: [end, value].
function strToNum(t) {
  let p = 0;
  let sign = '';
  if (t[p] === '+' || t[p] === '-') sign = t[p++];
  const i0 = p;
  while (p < t.length && t[p] >= '0' && t[p] <= '9') p++;
  const intDigits = t.slice(i0, p);
  if (t[p] !== '.') return strtod(t);
  p++;
  const f0 = p;
  while (p < t.length && t[p] >= '0' && t[p] <= '9') p++;
  const frac = t.slice(f0, p);
  if (intDigits.length === 0 && frac.length === 0) return [0, 0];  // a lone point is no number
  let E = 0;
  if (t[p] === 'e' || t[p] === 'E') {
    p++;
    let neg = false;
    if (t[p] === '+' || t[p] === '-') neg = t[p++] === '-';
    const e0 = p;
    while (p < t.length && t[p] >= '0' && t[p] <= '9') p++;
    E = t.slice(e0, p).length ? Number(t.slice(e0, p)) : 0;
    if (neg) E = -E;
  }
  return [p, Number(sign + (intDigits + frac) + 'e' + (E - frac.length))];
}
// A string whose spelling the strict conversion refuses (the C library's infinity and NaN words).
function strNumber(t) {
  if (t.length === 0) return NOTNUM;
  const lead = /^[ \t\n\v\f\r]*[+-]?/.exec(t)[0].length;
  if (lead === t.length || !/[0-9.]/.test(t[lead])) return NOTNUM;
  const [end, v] = strToNum(t);
  if (end !== t.length) return NOTNUM;
  return v;
}

function type(v) {
  if (v === undefined) return 0;
  if (v === null) return 6;
  if (typeof v === 'boolean' || v instanceof WBoolObj) return 1;
  if (typeof v === 'number' || v instanceof WNumObj) return 2;
  if (typeof v === 'string' || v instanceof WStrObj) return 3;
  if (v instanceof WArr) return 4;
  return 8;
}
function rank(v) {
  if (typeof v === 'string') return 4;
  if (typeof v === 'number') return 3;
  if (v instanceof WStrObj) return 2;
  if (v instanceof WNumObj) return 1;
  return 0;
}
// toNumber (strict) and convertNumber (lenient); NOTNUM when there is no numeric conversion.
function toNumber(v) {
  if (v === undefined) return NaN;
  if (v === null) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return strNumber(v);
  if (v instanceof WBoolObj) return v.v ? 1 : 0;
  if (v instanceof WNumObj) return v.v;
  if (v instanceof WStrObj) return strNumber(v.v);
  return NOTNUM;
}
function convertNumber(v) {
  const t = typeof v === 'string' ? v : (v instanceof WStrObj ? v.v : null);
  if (t === null) return toNumber(v);
  const x = strNumber(t);
  if (x !== NOTNUM) return x;
  if (t === 'Infinity') return Infinity;
  if (t === '-Infinity') return -Infinity;
  return NaN;
}
function truth(v) {
  if (v === undefined || v === null) return false;
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return !(Number.isNaN(v) || v === 0);
  if (typeof v === 'string') return v.length > 0;
  if (v instanceof WBoolObj) return v.v;
  if (v instanceof WNumObj) return !(Number.isNaN(v.v) || v.v === 0);
  if (v instanceof WStrObj) return v.v.length > 0;
  return true;
}
function str(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'boolean') return v ? 'true' : 'false';
  if (typeof v === 'number') return numText(v);
  if (typeof v === 'string') return v;
  if (v instanceof WStrObj) return v.v;
  if (v instanceof WNumObj) return numText(v.v);
  if (v instanceof WBoolObj) return v.v ? 'true' : 'false';
  if (v instanceof WFun) {
    if (v.kind === 'interp') return 'function ' + v.name + '() { [interpreted code] }';
    return '[primitive ' + v.kind + ' ' + v.name + ']';
  }
  if (v instanceof WObj && v.props.has('toString')) throw new Unmodelled('own toString');
  return '[object Object]';
}
function typeOf(v) {
  if (v === undefined) return 'undefined';
  if (typeof v === 'boolean') return 'boolean';
  if (typeof v === 'number') return 'number';
  if (typeof v === 'string') return 'string';
  if (v instanceof WFun && v.kind !== 'constructor') return 'function';
  return 'object';
}
function num(v) {
  const x = convertNumber(v);
  if (x === NOTNUM) throw new WErr('cannot convert to a number', v);
  return x;
}
function int32(v) {
  const x = convertNumber(v);
  if (x === NOTNUM) throw new WErr('cannot convert to an integer', v);
  return wrap32(x);
}
function wrap32(x) {
  if (!Number.isFinite(x)) return 0;
  let m = Math.abs(x) % 4294967296;
  if (x < 0) m = -m;
  if (m > 2147483647) m -= 4294967296;
  else if (m < -2147483648) m += 4294967296;
  return canon(Math.trunc(m));
}
function uint32(x) {
  if (!Number.isFinite(x)) return 0;
  let m = Math.abs(x) % 4294967296;
  if (x < 0) m = -m;
  m = Math.trunc(m);
  return ((m % 4294967296) + 4294967296) % 4294967296;
}

function arith(op, a, b) {
  switch (op) {
    case '+': return canon(a + b);
    case '-': return canon(a - b);
    case '*': return canon(a * b);
    case '/': return canon(a / b);
    case '%': return canon(a % b);
  }
}
function numEquals(thisNum, other) {
  const o = convertNumber(other);
  if (o === NOTNUM) return false;
  return thisNum === o;  // NaN is equal to nothing
}
function isStrKind(v) { return typeof v === 'string' || v instanceof WStrObj; }
function strOf(v) { return typeof v === 'string' ? v : v.v; }
function cmpText(a, b) { return a < b ? -1 : (a > b ? 1 : 0); }
function relNum(op, a, b) {
  if (Number.isNaN(a) || Number.isNaN(b)) return false;
  switch (op) { case '<': return a < b; case '>': return a > b; case '<=': return a <= b; case '>=': return a >= b; }
}
function BIN(op, l, r) {
  let perf = l, other = r, rev = false;
  if (rank(l) < rank(r)) { perf = r; other = l; rev = true; }
  if (op === '!=') return !BIN('==', l, r);
  const src = (p, o) => rev ? [o, p] : [p, o];
  if (isStrKind(perf)) {
    if (op === '+') {
      const o = str(other);
      return rev ? o + strOf(perf) : strOf(perf) + o;
    }
    if (op === '==') {
      if (type(other) === 2) return numEquals(num(other), perf);
      if (perf instanceof WStrObj) return perf === other;
      return strOf(perf) === str(other);
    }
    if (op === '<' || op === '>' || op === '<=' || op === '>=') {
      if (type(other) === 2) {
        const [a, b] = src(num(perf), num(other));
        return relNum(op, a, b);
      }
      const [a, b] = src(strOf(perf), str(other));
      return relNum(op, cmpText(a, b), 0);
    }
  }
  if (op === '==') {
    if (typeof perf === 'number' || perf instanceof WNumObj) return numEquals(typeof perf === 'number' ? perf : perf.v, other);
    if (perf instanceof WBoolObj) return typeof other === 'boolean' && other === perf.v;
    return perf === other;
  }
  if ('+-*/%'.includes(op)) {
    const p = num(perf), o = num(other);
    const [a, b] = src(p, o);
    return arith(op, a, b);
  }
  if (op === '<' || op === '>' || op === '<=' || op === '>=') {
    const p = num(perf), o = num(other);
    const [a, b] = src(p, o);
    return relNum(op, a, b);
  }
  const p = int32(perf), o = int32(other);
  const [a, b] = src(p, o);
  switch (op) {
    case '&': return canon(a & b);
    case '|': return canon(a | b);
    case '^': return canon(a ^ b);
    case '<<': return canon(a << (b & 31));
    case '>>': return canon(a >> (b & 31));
    case '>>>': return (a >>> (b & 31));
  }
  throw new Error('bad op ' + op);
}
function UN(op, v) {
  switch (op) {
    case '-': return canon(-num(v));
    case '+': return canon(num(v));
    case '~': return canon(~int32(v));
    case '!': return !truth(v);
    case 'typeof': return typeOf(v);
    case 'void': return undefined;
  }
}
function AND(a, bf) { return truth(a) ? bf() : a; }
function OR(a, bf) { return truth(a) ? a : bf(); }
function COND(c, tf, ef) { return truth(c) ? tf() : ef(); }

// Keys: an index when the numeric conversion is integral in 0 .. 2^32 - 2.
function indexOf(key) {
  const x = convertNumber(key);
  if (x === NOTNUM || !Number.isInteger(x) || x < 0 || x >= 4294967295) return -1;
  return x;
}
function GET(o, key) {
  if (o instanceof WArr) {
    const i = indexOf(key);
    if (i >= 0) return o.elems.has(i) ? o.elems.get(i) : null;
    const name = str(key);
    if (name === 'length') return o.length;
    if (o.props.has(name)) return o.props.get(name);
    return name === 'toString' ? PROTO_TOSTRING : undefined;
  }
  const name = str(key);
  if (typeof o === 'string' || o instanceof WStrObj) {
    if (name === 'length') return strOf(o).length;
    if (o instanceof WStrObj && o.props.has(name)) return o.props.get(name);
    if (STRING_METHODS.includes(name)) return STRING_METHOD_FUNS.get(name);
    return name === 'toString' ? PROTO_TOSTRING : undefined;
  }
  if (o instanceof WObj || o instanceof WNumObj || o instanceof WBoolObj) {
    if (o.props.has(name)) return o.props.get(name);
    return name === 'toString' ? PROTO_TOSTRING : undefined;
  }
  if (typeof o === 'number' || typeof o === 'boolean') return name === 'toString' ? PROTO_TOSTRING : undefined;
  if (o === null || o === undefined) return undefined;
  throw new Unmodelled('member of ' + typeof o);
}
const PROTO_TOSTRING = new WFun('toString', 'method');
const STRING_METHODS = ['substring', 'charAt', 'charCodeAt', 'indexOf', 'lastIndexOf', 'toLowerCase', 'toUpperCase', 'split'];
const STRING_METHOD_FUNS = new Map(STRING_METHODS.map(n => [n, new WFun(n, 'method')]));
function PUT(o, key, v) {
  if (o instanceof WArr) {
    const i = indexOf(key);
    if (i >= 0) { o.elems.set(i, v); if (i >= o.length) o.length = i + 1; return v; }
    const name = str(key);
    if (name === 'length') { setLength(o, v); return v; }
    o.props.set(name, v);
    return v;
  }
  const name = str(key);
  if (o instanceof WObj || o instanceof WNumObj || o instanceof WBoolObj) { o.props.set(name, v); return v; }
  if (o instanceof WStrObj) {
    if (name === 'length') throw new WErr("cannot set the 'length' property", undefined);
    o.props.set(name, v);
    return v;
  }
  if (typeof o === 'string') {
    if (name === 'length') throw new WErr("cannot set the 'length' property", undefined);
    return v;
  }
  if (typeof o === 'number' || typeof o === 'boolean') return v;
  if (o === null || o === undefined) throw new WErr('cannot add properties', o);
  throw new Unmodelled('store into ' + typeof o);
}
function setLength(a, v) {
  const n = convertNumber(v);
  if (n === NOTNUM || !Number.isInteger(n) || n < 0 || n > 4294967295) return;
  if (n < a.length) for (const k of [...a.elems.keys()]) if (k >= n) a.elems.delete(k);
  a.length = n;
}

function ARRAY(args) {
  const a = new WArr();
  if (args.length === 1 && type(args[0]) === 2) {
    // one number (or Number object) is the length; lengths of 2^31 and beyond are refused
    a.length = uint32(toNumber(args[0]));
    if (a.length > 0x7fffffff) throw new WErr('not a positive integer', args[0]);
    return a;
  }
  args.forEach((v, i) => a.elems.set(i, v));
  a.length = args.length;
  return a;
}
function JOIN(a, sep) {
  if (!(a instanceof WArr)) throw new WErr('method applied to the wrong object type', undefined);
  if (a.length > 100000) throw new Unmodelled('long join');
  let s = '';
  for (let i = 0; i < a.length; i++) {
    if (i > 0) s += sep;
    if (a.elems.has(i)) s += str(a.elems.get(i));
  }
  return s;
}
function REVERSE(a) {
  const m = new Map();
  for (const [k, v] of a.elems) m.set(a.length - 1 - k, v);
  a.elems = m;
  return a;
}
function SORT(a) {
  const vals = [...a.elems.keys()].sort((x, y) => x - y).map(k => a.elems.get(k));
  const keys = vals.map(str);
  // string order of the texts; the quicksort is not stable, so equal texts must be the same value
  const idx = vals.map((_, i) => i).sort((x, y) => cmpText(keys[x], keys[y]));
  for (let i = 1; i < idx.length; i++)
    if (keys[idx[i]] === keys[idx[i - 1]] && !sameValue(vals[idx[i]], vals[idx[i - 1]])) throw new Unmodelled('sort ties');
  a.elems = new Map(idx.map((j, i) => [i, vals[j]]));
  return a;
}
function DELETE(o, key) {
  if (o instanceof WArr) {
    const i = indexOf(key);
    if (i >= 0) {
      if (o.elems.has(i)) {
        o.elems.delete(i);
        o.length = o.elems.size ? Math.max(...o.elems.keys()) + 1 : 0;
      }
      return true;
    }
    const name = str(key);
    if (name === 'length') throw new WErr("cannot delete the 'length' property", undefined);
    o.props.delete(name);
    return true;
  }
  if (o instanceof WObj) { o.props.delete(str(key)); return true; }
  throw new Unmodelled('delete on ' + typeof o);
}
// sort with the script's compare functions c0 (a - b), c1 (answers a string) and c2 (descending by < and >).
function SORTF(a, cmp) {
  const vals = [...a.elems.keys()].sort((x, y) => x - y).map(k => a.elems.get(k));
  if (vals.length >= 2) {
    let key;
    if (cmp === 'c1') throw new WErr('incorrect return value for a comparison function', undefined);
    if (cmp === 'c0') {
      key = vals.map(v => num(v));
      if (key.some(Number.isNaN)) throw new Unmodelled('NaN comparisons');
      key = key.map(k => k);
    } else {
      if (!(vals.every(v => typeof v === 'number') || vals.every(v => typeof v === 'string')))
        throw new Unmodelled('mixed comparisons');
      if (vals.some(v => Number.isNaN(v))) throw new Unmodelled('NaN comparisons');
      key = vals.map(v => (typeof v === 'number' ? -v : v));
    }
    const idx = vals.map((_, i) => i);
    const order = (x, y) => {
      if (cmp === 'c2' && typeof key[x] === 'string') return key[x] < key[y] ? 1 : key[x] > key[y] ? -1 : 0;
      return key[x] < key[y] ? -1 : key[x] > key[y] ? 1 : 0;
    };
    idx.sort(order);
    for (let i = 1; i < idx.length; i++)
      if (order(idx[i], idx[i - 1]) === 0 && !sameValue(vals[idx[i]], vals[idx[i - 1]])) throw new Unmodelled('sort ties');
    a.elems = new Map(idx.map((j, i) => [i, vals[j]]));
    return a;
  }
  a.elems = new Map(vals.map((v, i) => [i, v]));
  return a;
}
function sameValue(x, y) { return x === y || (typeof x === 'number' && typeof y === 'number' && Object.is(x, y)); }

// Adaptor conversions of the built-ins.
function argN(v) { return num(v); }
function argI(v) {
  const x = convertNumber(v);
  if (x === NOTNUM) throw new WErr('cannot convert to an integer', v);
  return wrap32(x);
}
function argS(v) { return str(v); }
function recvS(v) {
  if (typeof v === 'string') return v;
  if (v instanceof WStrObj) return v.v;
  throw new WErr('method applied to the wrong object type', undefined);
}
function lower(s) { return s.replace(/[A-Z]/g, c => c.toLowerCase()); }
function upper(s) { return s.replace(/[a-z]/g, c => c.toUpperCase()); }
function SMETH(name, recv, args) {
  const s = recvS(recv);
  const n = s.length;
  const count = (lo, hi) => {
    if (args.length < lo) throw new WErr('not enough arguments', undefined);
    if (args.length > hi) throw new WErr('too many arguments', undefined);
  };
  switch (name) {
    case 'charAt': { count(1, 1); const i = argI(args[0]); return i >= 0 && i < n ? s[i] : ''; }
    case 'charCodeAt': { count(1, 1); const i = argI(args[0]); return i >= 0 && i < n ? s.charCodeAt(i) : NaN; }
    case 'substring': {
      count(1, 2);
      let a = argI(args[0]);
      if (a < 0) throw new WErr('not a positive integer', args[0]);
      let b = n;
      if (args.length > 1) {
        b = argI(args[1]);
        if (b < 0) throw new WErr('not a positive integer', args[1]);
        if (b < a) [a, b] = [b, a];
      }
      if (a >= n) return '';
      if (b < n) return s.slice(a, b);
      return s.slice(a);
    }
    case 'indexOf': {
      count(1, 2);
      const t = argS(args[0]);
      const f = args.length > 1 ? argI(args[1]) : 0;
      if (f >= n) return -1;
      const st = Math.max(f, 0);
      for (let p = st; p + t.length <= n; p++) if (s.startsWith(t, p)) return p;
      return -1;
    }
    case 'lastIndexOf': {
      count(1, 2);
      const t = argS(args[0]);
      const f = args.length > 1 ? argI(args[1]) : n - 1;
      if (f < 0 || n === 0) return -1;
      for (let p = Math.min(Math.min(f, n - 1), n - t.length); p >= 0; p--) if (s.startsWith(t, p)) return p;
      return -1;
    }
    case 'toLowerCase': count(0, 0); return lower(s);
    case 'toUpperCase': count(0, 0); return upper(s);
    case 'split': {
      count(1, 1);
      const sep = argS(args[0]);
      const a = new WArr();
      let parts;
      if (sep.length === 0) parts = s.split('');
      else if (n === 0) parts = [];
      else parts = s.split(sep);
      parts.forEach((p, i) => a.elems.set(i, p));
      a.length = parts.length;
      return a;
    }
  }
  throw new Unmodelled('string method ' + name);
}
function FROMCHARCODE(args) {
  let s = '';
  for (const v of args) {
    const c = argI(v);
    if (c < 0) throw new WErr('not a positive integer', v);
    s += String.fromCharCode(c & 0xffff);
  }
  return s;
}
const MATH1 = {
  abs: Math.abs, acos: Math.acos, asin: Math.asin, atan: Math.atan, ceil: Math.ceil, cos: Math.cos,
  exp: Math.exp, floor: Math.floor, sin: Math.sin, tan: Math.tan,
  log: x => (x <= 0 ? NaN : Math.log(x)),
  sqrt: x => (x < 0 ? NaN : Math.sqrt(x)),
  round: x => Math.floor(x + 0.5),
};
const MATH2 = {
  atan2: (y, x) => (y === 0 && x === 0 ? NaN : Math.atan2(y, x)),
  max: (a, b) => (Number.isNaN(a) || Number.isNaN(b) ? NaN : (b > a ? b : a)),
  min: (a, b) => (Number.isNaN(a) || Number.isNaN(b) ? NaN : (b < a ? b : a)),
  // the C library's pow: 1 and -1 to an infinite power give 1 (JavaScript says NaN)
  pow: (x, y) => (x === 0 && y === 0 ? 1 : (Number.isNaN(x) || Number.isNaN(y) ? NaN :
                  (Math.abs(x) === 1 && !Number.isFinite(y) ? 1 : Math.pow(x, y)))),
};
function MATH(name, args) {
  const f1 = MATH1[name], f2 = MATH2[name];
  const want = f1 ? 1 : 2;
  if (args.length < want) throw new WErr('not enough arguments', undefined);
  if (args.length > want) throw new WErr('too many arguments', undefined);
  const xs = args.map(argN);
  const r = f1 ? f1(xs[0]) : f2(xs[0], xs[1]);
  return canon(r);
}
function PARSEINT(s, radix) {
  // strtol: blanks, a sign, a radix prefix, digits
  let t = s, p = 0;
  while (p < t.length && ' \t\n\v\f\r'.includes(t[p])) p++;
  let neg = false;
  if (t[p] === '+' || t[p] === '-') neg = t[p++] === '-';
  let r = radix;
  if (r !== 0 && (r < 2 || r > 36)) return NaN;
  if ((r === 0 || r === 16) && t[p] === '0' && (t[p + 1] === 'x' || t[p + 1] === 'X') &&
      /[0-9a-fA-F]/.test(t[p + 2] || '')) { p += 2; r = 16; }
  else if (r === 0) r = t[p] === '0' ? 8 : 10;
  let v = 0, any = false;
  for (; p < t.length; p++) {
    const c = t[p].toLowerCase();
    const d = c >= '0' && c <= '9' ? c.charCodeAt(0) - 48 : (c >= 'a' && c <= 'z' ? c.charCodeAt(0) - 87 : 99);
    if (d >= r) break;
    v = v * r + d;
    any = true;
  }
  if (!any) return NaN;
  if (neg) v = -v;
  return canon(Math.max(-2147483648, Math.min(2147483647, v)));
}
function PARSEFLOAT(s) {
  const [end, v] = strToNum(s);
  return end === 0 ? NaN : canon(v);
}

let OUT = '';
function WRITELN(args) {
  // 16-bit characters are printed by their low byte (the C locale has no other form for them); the
  // text ends at its first NUL.
  let line = args.map(str).join('') + '\n';
  line = line.replace(/[\u0100-\uffff]/g, c => String.fromCharCode(c.charCodeAt(0) & 0xff));
  const z = line.indexOf('\0');
  if (z >= 0) line = line.slice(0, z);
  OUT += line;
}
)JS";
