// The database layer over the server form of the connection string: ODBC through unixODBC to
// the private PostgreSQL cluster, with the site's real schema and shipped rows. The pages' SQL
// dialect runs translated, flags come back as booleans, dates as dates, text compares without
// regard to case, and autonumbers are never handed out twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pg_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/scoped_transaction.h"

namespace folirex::testing {
namespace {

using Strings = std::vector<std::string>;

class PostgresDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FOLIREX_REQUIRE_POSTGRES(pg_);
    db_ = std::make_unique<PgDatabase>(pg_);
    db_->LoadSite();
    conn_.Open(db_->ConnectionString());
  }
  void TearDown() override { conn_.Close(); }

  // The articles of the list and dialect checks, added as the pages add them.
  void AddArticles() {
    const DateTime now = DateTime::Now();
    auto days_ago = [&now](int days) {
      return DateTime::FromSerial(std::floor(now.ToSerial()) - days + 0.5);
    };
    struct Row {
      const char* title;
      int classid;
      int age_days;
      bool top;
      int clicks;
      bool deleted;
    };
    const Row rows[] = {{"奥运开幕", 1, 0, false, 10, false},
                        {"足球联赛", 2, 3, true, 50, false},
                        {"sport news", 2, 10, false, 30, false},
                        {"回收的文章", 1, 1, false, 5, true},
                        {"其他", 0, 40, true, 1, false}};
    for (const Row& r : rows) {
      conn_.Execute(
          "insert into Vantrel_Article (d_channelid, d_title, d_classid, d_addtime, d_topflag, "
          "d_clicktimes, d_deleted, d_checked) values (1, ?, ?, ?, ?, ?, ?, true)",
          {Variant(r.title), Variant(r.classid), Variant(days_ago(r.age_days)), Variant(r.top),
           Variant(r.clicks), Variant(r.deleted)});
    }
    conn_.Execute(
        "insert into Vantrel_ArticleClass (d_channelid, d_name, d_dir, d_path, d_rootid, d_order) "
        "values (1, '新闻', 'news', '1,', 1, 1)");
    conn_.Execute(
        "insert into Vantrel_ArticleClass (d_channelid, d_name, d_dir, d_path, d_rootid, d_pid, "
        "d_level, d_order) values (1, '国内', 'china', '1,2,', 1, 1, 1, 2)");
    for (const char* keyword : {"奥运", "足球", "Sport"}) {
      conn_.Execute("insert into Vantrel_Keyword (d_channelid, d_name) values (1, ?)",
                    {Variant(keyword)});
    }
  }

  Strings Column(const std::string& sql, const char* field) {
    Recordset rs;
    rs.Open(sql, conn_);
    Strings out;
    for (; !rs.Eof(); rs.MoveNext()) out.push_back(rs[field].ToString());
    return out;
  }

  PgServer pg_ = PgServer::FromEnvironment();
  std::unique_ptr<PgDatabase> db_;
  Connection conn_;
};

TEST_F(PostgresDatabaseTest, TheServerFormOpensPostgresThroughTheRegisteredDriver) {
  EXPECT_EQ(conn_.engine(), SqlEngine::kPostgres);
  // "host,port" as SQL Server writes it reaches the same database as "host:port".
  std::string comma = pg_.server;
  comma[comma.rfind(':')] = ',';
  Connection other;
  other.Open(PgServer{comma, pg_.user, pg_.password}.ConnectionString(db_->name()));
  EXPECT_EQ(other.ExecuteScalar("select d_name from Vantrel_Admin").ToString(), "admin");
  // The server's "now" is the web host's local time, as a database file's is.
  const DateTime server_now = other.ExecuteScalar("select now").CDate();
  EXPECT_LT(std::fabs(server_now.ToSerial() - DateTime::Now().ToSerial()) * 86400, 120);
  // A session leaves a search's bitmap of rows room to stay exact, above the server's 4 MB.
  EXPECT_GE(other.ExecuteScalar("select pg_size_bytes(current_setting('work_mem'))").ToInt64(),
            int64_t{64} << 20);
  // and splits no statement among worker processes (some 5 ms to start them).
  EXPECT_EQ(
      other.ExecuteScalar("select current_setting('max_parallel_workers_per_gather')").ToString(),
      "0");
}

TEST_F(PostgresDatabaseTest, FlagsAreBooleansDatesAreDatesAndNumbersStayNumbers) {
  AddArticles();
  Recordset rs;
  rs.Open("select * from Vantrel_Article where d_title = '足球联赛'", conn_);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs["d_topflag"].type(), Variant::Type::kBoolean);
  EXPECT_TRUE(rs["d_topflag"].CBool());
  EXPECT_EQ(rs["d_hotflag"].type(), Variant::Type::kBoolean);
  EXPECT_FALSE(rs["d_hotflag"].CBool());
  EXPECT_EQ(rs["d_addtime"].type(), Variant::Type::kDate);
  EXPECT_EQ(rs["d_clicktimes"].type(), Variant::Type::kInteger);
  EXPECT_TRUE(rs["d_lastclicktime"].IsNull());
  // As a number a true flag is -1.
  EXPECT_EQ(rs["d_topflag"].ToInt64(), -1);
  rs.Close();
  // The menu's d_topflag is a 0/1 number, not a flag: the table decides, not the name.
  rs.Open("select d_topflag from Vantrel_MenuSet where d_order = 1", conn_);
  EXPECT_EQ(rs["d_topflag"].type(), Variant::Type::kInteger);
  EXPECT_EQ(rs["d_topflag"].ToInt64(), 1);
  rs.Close();
  // Computed columns are numbers, even over a flag; a flag read through a join stays a flag.
  rs.Open(
      "select d_topflag + 0 as n, max(d_id) as m from Vantrel_Article group by d_topflag "
      "order by d_topflag",
      conn_);
  EXPECT_EQ(rs["n"].type(), Variant::Type::kInteger);
  EXPECT_EQ(rs["n"].ToInt64(), -1);
  rs.Close();
  rs.Open(
      "select a.d_topflag, c.d_name from Vantrel_Article a inner join Vantrel_ArticleClass c "
      "on a.d_classid = c.d_id order by a.d_id",
      conn_);
  EXPECT_EQ(rs["d_topflag"].type(), Variant::Type::kBoolean);
  EXPECT_EQ(rs["d_name"].ToString(), "新闻");
}

TEST_F(PostgresDatabaseTest, TextComparesWithoutRegardToCaseInEveryForm) {
  AddArticles();
  EXPECT_EQ(Column("select d_name from Vantrel_Admin where d_name = 'ADMIN'", "d_name"),
            (Strings{"admin"}));
  // A bound value compares the same way as a literal.
  Recordset rs;
  rs.Open("select d_name from Vantrel_Admin where d_name = ?", {Variant("Admin")}, conn_);
  EXPECT_FALSE(rs.Eof());
  rs.Close();
  EXPECT_EQ(Column("select d_id from Vantrel_Article where d_title like '%SPORT%'", "d_id"),
            (Strings{"3"}));
  EXPECT_EQ(Column("select d_name from Vantrel_Keyword where 'SPORTS PAGE' like '%'+d_name+'%'",
                   "d_name"),
            (Strings{"Sport"}));
  EXPECT_EQ(conn_
                .ExecuteScalar("select count(*) from Vantrel_Function where d_code in "
                               "('xt_manage_main', 'XT_MANAGE_SET')")
                .ToInt64(),
            2);
}

TEST_F(PostgresDatabaseTest, ThePagesDialectRunsTranslated) {
  AddArticles();
  EXPECT_EQ(Column("select top 2 d_title from Vantrel_Article where d_deleted = false order by "
                   "d_clicktimes desc",
                   "d_title"),
            (Strings{"足球联赛", "sport news"}));
  // Flags are -1/0, so "order by d_topflag" puts the pinned articles first.
  EXPECT_EQ(Column("select d_title from Vantrel_Article where d_deleted = false order by "
                   "d_topflag, d_id desc",
                   "d_title"),
            (Strings{"其他", "足球联赛", "sport news", "奥运开幕"}));
  EXPECT_EQ(Column("select a.d_title, b.d_dir from (select top 2 * from Vantrel_Article where "
                   "d_deleted = false and d_classid > 0 order by d_id) a left outer join (select "
                   "d_id,d_dir, d_name from Vantrel_ArticleClass) b on a.d_classid=b.d_id "
                   "order by a.d_id desc",
                   "d_dir"),
            (Strings{"china", "news"}));
  EXPECT_EQ(conn_
                .ExecuteScalar("select Count(*) from (select d_id from Vantrel_Article where "
                               "d_topflag = true) ")
                .ToInt64(),
            2);
  EXPECT_EQ(Column("select d_title from Vantrel_Article where d_deleted = false and "
                   "datediff('y', d_addtime, now) <= 3 order by d_id",
                   "d_title"),
            (Strings{"奥运开幕", "足球联赛"}));
  EXPECT_EQ(Column("select datediff('d', d_addtime, now()) as age from Vantrel_Article order by "
                   "d_id",
                   "age"),
            (Strings{"0", "3", "10", "1", "40"}));
  // The related-articles query through the keyword library.
  EXPECT_EQ(Column("select c.d_title from Vantrel_Article c,(select d_name from Vantrel_Keyword "
                   "where '北京奥运会足球赛' like '%'+d_name+'%' and d_channelid = 1) d where "
                   "c.d_title like '%'+d.d_name+'%' and c.d_id <> 99 order by c.d_id",
                   "d_title"),
            (Strings{"奥运开幕", "足球联赛"}));
  // ... and through the article's own keywords, the patterns and ids bound as values (the
  // keyword list compares without regard to letter case).
  conn_.Execute("update Vantrel_Article set d_keyword = '|Sport|体育|' where d_id in (2, 3)");
  conn_.Execute("update Vantrel_Article set d_keyword = '|体育|' where d_id = 4");
  {
    Recordset rs;
    rs.Open(
        "select a.d_id, a.d_title, b.d_dir from (select top 5 d_id, d_addtime, d_title, "
        "d_classid from Vantrel_Article where ( (d_keyword like ?) or  (d_keyword like ?) ) and "
        "d_id <> ? and d_deleted = false and d_checked = true and d_channelid = ? order by "
        "d_addtime desc) a left outer join (select d_id,d_dir, d_name from Vantrel_ArticleClass) "
        "b on a.d_classid=b.d_id order by a.d_addtime desc",
        {Variant("%|sport|%"), Variant("%|无此词|%"), Variant(2LL), Variant(1LL)}, conn_, 0, 1);
    Strings titles;
    for (; !rs.Eof(); rs.MoveNext()) titles.push_back(rs["d_title"].ToString());
    EXPECT_EQ(titles, (Strings{"sport news"}));
  }
  EXPECT_EQ(conn_.Execute("update Vantrel_ArticleClass set d_path = (cstr(d_rootid) + ',' + "
                          "cstr(d_id) + ',') where d_rootid = 1 and d_level <> 0"),
            1);
  EXPECT_EQ(Column("select d_path from Vantrel_ArticleClass where d_id = 2", "d_path"),
            (Strings{"1,2,"}));
  conn_.Execute("update Vantrel_ArticleClass set d_path = '9,' + mid(d_path, 3) where d_id = 2");
  EXPECT_EQ(Column("select d_path from Vantrel_ArticleClass where d_id = 2", "d_path"),
            (Strings{"9,2,"}));
  conn_.Execute("update Vantrel_ArticleClass set d_path = d_dir + d_path where d_id = 1");
  EXPECT_EQ(Column("select d_path from Vantrel_ArticleClass where d_id = 1", "d_path"),
            (Strings{"news1,"}));
  conn_.Execute("update Vantrel_Article set d_clicktimes = d_clicktimes + 1 where d_id = 1");
  EXPECT_EQ(
      conn_.ExecuteScalar("select d_clicktimes from Vantrel_Article where d_id = 1").ToInt64(), 11);
  EXPECT_EQ(Column("select ucase(d_dir) as u, len(d_name) as n from Vantrel_ArticleClass where "
                   "lcase(d_dir) = 'news'",
                   "u"),
            (Strings{"NEWS"}));
}

TEST_F(PostgresDatabaseTest, StaticCursorsCountAndPageThroughTheRows) {
  {
    ScopedTransaction transaction(conn_);
    for (int i = 1; i <= 120; ++i) {
      conn_.Execute("insert into Vantrel_Article (d_title, d_clicktimes) values (?, ?)",
                    {Variant("t" + std::to_string(i)), Variant(i)});
    }
    transaction.Commit();
  }
  Recordset rs;
  rs.Open(
      "select d_id, d_title, d_clicktimes from Vantrel_Article where d_deleted = false "
      "order by d_clicktimes desc",
      conn_, 1, 1);
  EXPECT_EQ(rs.RecordCount(), 120);
  rs.SetAbsolutePosition(101);
  EXPECT_EQ(rs["d_clicktimes"].ToInt64(), 20);
  auto rows = rs.GetRows(30);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows.back()[2].ToInt64(), 1);
  EXPECT_TRUE(rs.Eof());
  rs.Close();
  rs.Open("select top 5 d_clicktimes from Vantrel_Article order by d_id", conn_, 1, 1);
  EXPECT_EQ(rs.RecordCount(), 5);
}

TEST_F(PostgresDatabaseTest, UpdatableCursorsAddAndChangeRowsAndReadTheAutonumberBack) {
  Recordset rs;
  rs.Open("select * from Vantrel_Article where 1 < 0", conn_, 1, 3);
  rs.AddNew();
  rs.Set("d_title", Variant("新文章"));
  rs.Set("d_topflag", Variant(true));
  rs.Set("d_addtime", Variant("2024-05-06 07:08:09"));
  rs.Set("d_checked", Variant(""));  // an unticked check box posts nothing
  rs.Update();
  const int64_t id = rs["d_id"].ToInt64();
  EXPECT_GT(id, 0);
  EXPECT_EQ(rs["d_topflag"].type(), Variant::Type::kBoolean);
  EXPECT_TRUE(rs["d_topflag"].CBool());
  EXPECT_EQ(rs["d_addtime"].CDate().ToStorage(), "2024-05-06 07:08:09");
  EXPECT_EQ(rs["d_clicktimes"].ToInt64(), 0);  // the default
  rs.Close();
  rs.Open("select * from Vantrel_Article where d_id = " + std::to_string(id), conn_, 1, 3);
  rs.Set("d_title", Variant("改过的"));
  rs.Set("d_topflag", Variant(false));
  rs.Update();
  rs.Close();
  EXPECT_EQ(Column("select d_title from Vantrel_Article where d_topflag = false", "d_title"),
            (Strings{"改过的"}));
  // A value the column cannot hold is refused, not written as something else.
  rs.Open("select * from Vantrel_Article where d_id = " + std::to_string(id), conn_, 1, 3);
  rs.Set("d_clicktimes", Variant("many"));
  EXPECT_THROW(rs.Update(), DbError);
  rs.Close();
  EXPECT_EQ(conn_
                .ExecuteScalar("select d_clicktimes from Vantrel_Article where d_id = ?",
                               {Variant(static_cast<long long>(id))})
                .ToInt64(),
            0);
}

// As on SQLite (tests/platform/db/recordset_test.cpp): a select opened from its description is
// counted from it and written back to its table; one whose columns do not all come from one
// table cannot be changed, whatever table its text names after its first "from".
TEST_F(PostgresDatabaseTest, ASelectIsChangedOnlyWhenEveryColumnComesFromItsOneTable) {
  AddArticles();
  Recordset rs;
  rs.Open(db::TableRows{.table = "Vantrel_Article",
                        .where = "d_clicktimes > ? and d_title <> 'from Vantrel_Keyword'",
                        .values = {Variant(5)},
                        .order = "d_clicktimes desc"},
          conn_, 1, 3);
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_EQ(rs["d_clicktimes"].ToInt64(), 50);
  rs.Set("d_title", Variant("改过的"));
  rs.Update();
  rs.Close();
  EXPECT_EQ(Column("select d_title from Vantrel_Article where d_clicktimes = 50", "d_title"),
            (Strings{"改过的"}));
  rs.Open(
      "select d_id, d_title, (select count(*) from Vantrel_Keyword) as d_keywords from "
      "Vantrel_Article where d_clicktimes = 10",
      conn_, 1, 3);
  ASSERT_FALSE(rs.Eof());
  EXPECT_THROW(rs.Set("d_title", Variant("x")), DbError);
  EXPECT_THROW(rs.AddNew(), DbError);
  rs.Close();
  EXPECT_EQ(Column("select d_title from Vantrel_Article where d_clicktimes = 10", "d_title"),
            (Strings{"奥运开幕"}));
  EXPECT_EQ(conn_.ExecuteScalar("select count(*) from Vantrel_Article").ToInt64(), 5);
}

TEST_F(PostgresDatabaseTest, AutonumbersAreNeverHandedOutTwice) {
  // The shipped rows leave the next channel id at 11; ids 2 to 10 stay free.
  Recordset rs;
  rs.Open("select * from Vantrel_Channel where 1 < 0", conn_, 1, 3);
  rs.AddNew();
  rs.Set("d_channelname", Variant("新频道"));
  rs.Update();
  EXPECT_EQ(rs["d_id"].ToInt64(), 11);
  rs.Close();
  // A row written with its own id moves the autonumber past it, as a new channel's computed id
  // does.
  conn_.Execute("insert into Vantrel_Channel (d_id, d_channelname) values (25, 'x')");
  rs.Open("select * from Vantrel_Channel where 1 < 0", conn_, 1, 3);
  rs.AddNew();
  rs.Update();
  EXPECT_EQ(rs["d_id"].ToInt64(), 26);
  rs.Close();
  // The id of a deleted last row is not used again.
  conn_.Execute("delete from Vantrel_Channel where d_id = 26");
  conn_.Execute("insert into Vantrel_Channel (d_channelname) values ('y')");
  EXPECT_EQ(conn_.ExecuteScalar("select max(d_id) from Vantrel_Channel").ToInt64(), 27);
  // Every table of the shipped rows goes on after its last shipped id.
  conn_.Execute("insert into Vantrel_MenuSet (d_name) values ('z')");
  EXPECT_EQ(conn_.ExecuteScalar("select max(d_id) from Vantrel_MenuSet").ToInt64(),
            conn_.ExecuteScalar("select count(*) from Vantrel_MenuSet").ToInt64());
}

TEST_F(PostgresDatabaseTest, TransactionsCommitRollBackAndSurviveAFailedStatement) {
  conn_.BeginTrans();
  conn_.Execute("insert into Vantrel_Keyword (d_name) values ('a')");
  conn_.RollbackTrans();
  EXPECT_EQ(conn_.ExecuteScalar("select count(*) from Vantrel_Keyword").ToInt64(), 0);

  conn_.BeginTrans();
  conn_.Execute("insert into Vantrel_Keyword (d_name) values ('b')");
  conn_.BeginTrans();  // a savepoint
  conn_.Execute("insert into Vantrel_Keyword (d_name) values ('c')");
  conn_.RollbackTrans();
  // A statement that fails inside the transaction fails alone, as on a database file: the
  // statements before and after it stand.
  EXPECT_THROW(conn_.Execute("insert into NoSuchTable (x) values (1)"), DbError);
  conn_.Execute("insert into Vantrel_Keyword (d_name) values ('d')");
  conn_.CommitTrans();
  EXPECT_EQ(Column("select d_name from Vantrel_Keyword order by d_id", "d_name"),
            (Strings{"b", "d"}));
  // Another connection sees only what was committed.
  Connection other;
  other.Open(db_->ConnectionString());
  conn_.BeginTrans();
  conn_.Execute("delete from Vantrel_Keyword");
  EXPECT_EQ(other.ExecuteScalar("select count(*) from Vantrel_Keyword").ToInt64(), 2);
  conn_.CommitTrans();
  EXPECT_EQ(other.ExecuteScalar("select count(*) from Vantrel_Keyword").ToInt64(), 0);
}

TEST_F(PostgresDatabaseTest, ScopedTransactionsCommitRollBackAndLeaveThePooledSessionClean) {
  auto add = [this](const char* name) {
    conn_.Execute("insert into Vantrel_Keyword (d_name) values (?)", {Variant(name)});
  };
  {
    ScopedTransaction transaction(conn_);
    add("kept");
    transaction.Commit();
  }
  {
    ScopedTransaction transaction(conn_);
    add("dropped");
  }
  {
    ScopedTransaction outer(conn_);
    add("outer");
    {
      ScopedTransaction inner(conn_);  // a savepoint
      add("inner dropped");
    }
    // A failed statement fails alone: the transaction goes on.
    EXPECT_THROW(conn_.Execute("insert into NoSuchTable (x) values (1)"), DbError);
    {
      ScopedTransaction inner(conn_);
      add("inner kept");
      inner.Commit();
    }
    outer.Commit();
  }
  EXPECT_THROW(
      {
        ScopedTransaction transaction(conn_);
        add("before the exception");
        throw std::runtime_error("the page gave up");
      },
      std::runtime_error);
  EXPECT_EQ(Column("select d_name from Vantrel_Keyword order by d_id", "d_name"),
            (Strings{"kept", "outer", "inner kept"}));
  // Nothing is left open on the server, and the session serves the next connection.
  conn_.Close();
  Connection other;
  other.Open(db_->ConnectionString());
  const char* open_transactions =
      "select count(*) from pg_stat_activity where datname = ? and state like 'idle in trans%'";
  EXPECT_EQ(other.ExecuteScalar(open_transactions, {Variant(db_->name())}).ToInt64(), 0);
  conn_.Open(db_->ConnectionString());
  {
    ScopedTransaction transaction(conn_);
    add("from the pool");
    transaction.Commit();
  }
  EXPECT_EQ(other.ExecuteScalar("select count(*) from Vantrel_Keyword").ToInt64(), 4);
}

TEST_F(PostgresDatabaseTest, AScopeWhoseServerConnectionIsLostEndsWithoutThrowing) {
  Connection other;
  other.Open(db_->ConnectionString());
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(
      {
        ScopedTransaction outer(conn_);
        ScopedTransaction inner(conn_);
        conn_.Execute("insert into Vantrel_Keyword (d_name) values ('lost')");
        // The server ends every other connection to the database, as a restart does.
        other.Execute(
            "select count(pg_terminate_backend(pid, 10000)) from pg_stat_activity where "
            "datname = ? and pid <> pg_backend_pid()",
            {Variant(db_->name())});
        conn_.Execute("insert into Vantrel_Keyword (d_name) values ('after')");
        inner.Commit();
        outer.Commit();
      },
      DbError);
  // The savepoint cannot be rolled back on the lost connection: said, not thrown.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cannot roll back a transaction"), std::string::npos) << log;
  EXPECT_EQ(conn_.transaction_depth(), 0);
  // The dead session is dropped, not pooled: the next connection is a fresh one.
  conn_.Close();
  conn_.Open(db_->ConnectionString());
  {
    ScopedTransaction transaction(conn_);
    conn_.Execute("insert into Vantrel_Keyword (d_name) values ('next')");
    transaction.Commit();
  }
  EXPECT_EQ(Column("select d_name from Vantrel_Keyword order by d_id", "d_name"),
            (Strings{"next"}));
}

TEST_F(PostgresDatabaseTest, LongAndChineseTextComesBackWhole) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "第" + std::to_string(i) + "段 text; ";
  conn_.Execute("insert into Vantrel_Article (d_title, d_content) values (?, ?)",
                {Variant("长文章"), Variant(content)});
  Recordset rs;
  rs.Open("select d_title, d_content from Vantrel_Article", conn_);
  EXPECT_EQ(rs["d_title"].ToString(), "长文章");
  EXPECT_EQ(rs["d_content"].ToString(), content);
  rs.Close();
  // The shipped rows came in whole as well.
  EXPECT_EQ(conn_.ExecuteScalar("select d_name from Vantrel_Config").ToString(), "Folirex 新闻网");
}

// Not run again over ODBC: how the libpq provider talks to the server.
TEST_F(PostgresDatabaseTest, LibpqKeepsRepeatedStatementsPreparedAndReadsNumbersAsNumbers) {
  if (std::getenv("FOLIREX_PG_VIA_ODBC") != nullptr) GTEST_SKIP() << "the ODBC provider's run";
  // The registered driver name is psqlODBC's: the connection is libpq's own.
  EXPECT_EQ(conn_
                .ExecuteScalar("select application_name from pg_stat_activity where pid = "
                               "pg_backend_pid()")
                .ToString(),
            "folirex");
  // The server is on this machine and offers its local socket (the test cluster's own folder):
  // the session went through it rather than the loopback network, whichever name the
  // connection string gives the server.
  EXPECT_TRUE(conn_.ExecuteScalar("select inet_server_addr() is null").CBool());
  std::string by_name = pg_.server;
  by_name.replace(0, by_name.rfind(':'), "localhost");
  Connection named;
  named.Open(PgServer{by_name, pg_.user, pg_.password}.ConnectionString(db_->name()));
  EXPECT_TRUE(named.ExecuteScalar("select inet_server_addr() is null").CBool());
  EXPECT_EQ(named.ExecuteScalar("select d_name from Vantrel_Admin").ToString(), "admin");
  AddArticles();
  const std::string sql =
      "select d_id, d_clicktimes, d_topflag, d_addtime, d_title from "
      "Vantrel_Article where d_clicktimes >= ? order by d_id";
  for (int i = 0; i < 4; ++i) {
    Recordset rs;
    rs.Open(sql, {Variant(i % 2 == 0 ? 30 : 10)}, conn_);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs["d_clicktimes"].type(), Variant::Type::kInteger);
    EXPECT_EQ(rs["d_topflag"].type(), Variant::Type::kBoolean);
    EXPECT_EQ(rs["d_addtime"].type(), Variant::Type::kDate);
    EXPECT_EQ(rs["d_title"].type(), Variant::Type::kText);
  }
  // Run four times, the text is prepared once on this connection and kept; a text run once is
  // not.
  const Variant prepared = conn_.ExecuteScalar(
      "select count(*) from pg_prepared_statements where statement like '%d_clicktimes >= $1%'");
  EXPECT_EQ(prepared.ToInt64(), 1);
  // A kept statement whose table changed reads the table as it is now.
  const std::string keyword = "select * from Vantrel_Keyword where d_name = ?";
  for (int i = 0; i < 2; ++i) {
    Recordset rs;
    rs.Open(keyword, {Variant("奥运")}, conn_);
    EXPECT_FALSE(rs.HasField("d_extra"));
  }
  conn_.Execute("alter table Vantrel_Keyword add column d_extra integer default 7");
  Recordset rs;
  rs.Open(keyword, {Variant("奥运")}, conn_);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs["d_extra"].ToInt64(), 7);
}

// Not run again over ODBC: reads made together go to the server in one exchange (one implicit
// transaction, so one transaction time), each answers its own select, and one that fails leaves the
// others' rows whole: those after it run alone.
TEST_F(PostgresDatabaseTest, ReadsTogetherAnswerEachItsOwnSelectInOneExchange) {
  if (std::getenv("FOLIREX_PG_VIA_ODBC") != nullptr) GTEST_SKIP() << "the ODBC provider's run";
  AddArticles();
  const BoundSql titles{
      "select d_title, cast(transaction_timestamp() as text) as t from Vantrel_Article where "
      "d_clicktimes >= ? "
      "order by d_id",
      {Variant(30)}};
  const BoundSql keywords{
      "select d_name, cast(transaction_timestamp() as text) as t from Vantrel_Keyword order by "
      "d_id",
      {}};
  const auto first_column = [](const db::KeptRows& rows) {
    Strings out;
    for (const std::vector<Variant>& row : rows.rows) out.push_back(row.at(0).ToString());
    return out;
  };
  for (int run = 0; run < 3; ++run) {  // sent as text, prepared, then kept prepared
    const auto rows = conn_.ReadTogether({{titles}, {keywords}});
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0] != nullptr && rows[1] != nullptr);
    EXPECT_EQ(first_column(*rows[0]), (Strings{"足球联赛", "sport news"}));
    EXPECT_EQ(first_column(*rows[1]), (Strings{"奥运", "足球", "Sport"}));
    EXPECT_EQ(rows[0]->columns->names, (Strings{"d_title", "t"}));
    EXPECT_EQ(rows[0]->rows.at(0).at(1).ToString(), rows[1]->rows.at(0).at(1).ToString());
  }
  const auto rows =
      conn_.ReadTogether({{titles}, {{"select d_nothing from Vantrel_Keyword", {}}}, {keywords}});
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_TRUE(rows[0] != nullptr && rows[2] != nullptr);
  EXPECT_EQ(rows[1], nullptr);
  EXPECT_EQ(first_column(*rows[0]), (Strings{"足球联赛", "sport news"}));
  EXPECT_EQ(first_column(*rows[2]), (Strings{"奥运", "足球", "Sport"}));
  // The connection is fit for the next statement.
  EXPECT_EQ(conn_.ExecuteScalar("select count(*) from Vantrel_Keyword").ToInt64(), 3);
}

// Not run again over ODBC: a text the libpq provider runs the first time, or while the connection
// plans for values, is planned for the values it binds, and a kept one has the general plan made
// once; a first run that fails, in a transaction or not, leaves the session's general plans.
TEST_F(PostgresDatabaseTest, LibpqPlansATextRunOnceForItsValuesAndAKeptOneOnce) {
  if (std::getenv("FOLIREX_PG_VIA_ODBC") != nullptr) GTEST_SKIP() << "the ODBC provider's run";
  const std::string planned =
      "select current_setting('plan_cache_mode') from Vantrel_Config where 1 = ?";
  EXPECT_EQ(conn_.ExecuteScalar(planned, {Variant(1)}).ToString(), "auto");
  EXPECT_EQ(conn_.ExecuteScalar(planned, {Variant(1)}).ToString(), "force_generic_plan");
  const std::string session = "select current_setting('plan_cache_mode') from Vantrel_Config";
  EXPECT_THROW(
      conn_.ExecuteScalar("select 1 / (d_id - d_id + ?) from Vantrel_Config", {Variant(0)}),
      DbError);
  EXPECT_EQ(conn_.ExecuteScalar(session).ToString(), "force_generic_plan");
  ScopedTransaction transaction(conn_);
  EXPECT_THROW(
      conn_.ExecuteScalar("select 2 / (d_id - d_id + ?) from Vantrel_Config", {Variant(0)}),
      DbError);
  EXPECT_EQ(conn_.ExecuteScalar(session).ToString(), "force_generic_plan");
  EXPECT_EQ(conn_.ExecuteScalar(planned + " + 0", {Variant(1)}).ToString(), "auto");
  transaction.Commit();
  EXPECT_EQ(conn_.ExecuteScalar(session).ToString(), "force_generic_plan");
  // While a search plans for its bound keyword, a text that binds its pattern is planned for it
  // and kept with that plan when it runs again; one that binds another value, or only the run
  // beside the pattern, is kept with the general plan, and after the search the keyword is bound
  // like any value.
  const std::string searched =
      "select current_setting('plan_cache_mode') from Vantrel_Config where length(?) > ?";
  auto run = [&](const char* text) {
    return conn_.ExecuteScalar(searched, {Variant(text), Variant(0)}).ToString();
  };
  auto kept = [&](const std::string& text) {
    return conn_
        .ExecuteScalar(
            "select count(*) from pg_prepared_statements where position(? in "
            "statement) > 0",
            {Variant(text)})
        .ToInt64();
  };
  {
    PlannedForValues search(conn_, {"%经济'%", "经济"});
    EXPECT_EQ(run("%经济'%"), "auto");
    EXPECT_EQ(run("%经济'%"), "force_generic_plan");
    EXPECT_EQ(run("经济"), "auto");
    EXPECT_EQ(run("经济"), "force_generic_plan");
    EXPECT_EQ(conn_.ExecuteScalar(session).ToString(), "force_generic_plan");
  }
  EXPECT_EQ(kept("length('%经济''%') > $1"), 1);
  EXPECT_EQ(kept("length($1) > $2"), 1);
  EXPECT_EQ(run("%经济'%"), "force_generic_plan");
  EXPECT_EQ(kept("length('%经济''%')"), 1);
}

TEST(PostgresConnectionTest, ABadServerOrLoginFailsWithAMessageThatHidesThePassword) {
  PgServer pg = PgServer::FromEnvironment();
  FOLIREX_REQUIRE_POSTGRES(pg);
  PgDatabase db(pg);
  const std::string secret = "Wr0ngSecret";
  struct Case {
    const char* what;
    std::string connection_string;
  } cases[] = {
      {"wrong password", PgServer{pg.server, pg.user, secret}.ConnectionString(db.name())},
      {"unknown user", PgServer{pg.server, "nobody_here", secret}.ConnectionString(db.name())},
      {"unknown database", PgServer{pg.server, pg.user, secret}.ConnectionString("no_such_db")},
      {"nothing listening", PgServer{"127.0.0.1:1", pg.user, secret}.ConnectionString("x")},
      {"unregistered driver",
       "driver={No Such Driver};server=" + pg.server + ";database=x;uid=u;pwd=" + secret + ";"},
  };
  for (const Case& c : cases) {
    Connection conn;
    try {
      conn.Open(c.connection_string);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const DbError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find(secret), std::string::npos) << c.what << ": " << message;
      EXPECT_FALSE(message.empty());
    }
    EXPECT_FALSE(conn.IsOpen()) << c.what;
  }
}

}  // namespace
}  // namespace folirex::testing
